// The trigger of the acquisition runs, as bench DMMs spell a level
// trigger: TRIGger:SOURce IMMediate|INTernal, TRIGger:LEVel, TRIGger:SLOPe,
// SAMPle:COUNt and SAMPle:COUNt:PRETrigger; TRIGger:INTernal:SOURce names
// the channel whose readings trigger.
#include <cmath>

#include "scpi/session.h"
#include "scpi/values.h"

namespace vantrel::scpi {
namespace {

// The level is compared with the readings as FETCh? gives them.
constexpr NumericLimits levelLimits{-1e9, 1e9, 0};
// A window is kept whole while it fills.
constexpr NumericLimits samplesLimits{1, 1e6, 1};
constexpr NumericLimits preTriggerLimits{0, 9e5, 0};

// The kind is tested as well as the text, so a quoted "IMM" does not pass for the bare word IMM.
bool Is(const Parameter& p, std::string_view keyword) {
    return p.kind == Parameter::Kind::character && MatchesKeyword(p.text, keyword);
}

std::uint64_t WholeValue(const Parameter& p, const NumericLimits& limits, const char* refusal) {
    const double value = NumericValue(p, Unit::none, limits);
    // The negated form refuses a NaN too, and the test has to come before the cast, since
    // converting a double that uint64_t cannot hold is undefined. 1E3 gives 1000; 2.5 differs from
    // its floor and is refused.
    if (!(value >= limits.minimum && value <= limits.maximum) || value != std::floor(value))
        throw ScpiError(code::dataOutOfRange, refusal);
    return static_cast<std::uint64_t>(value);
}

}  // namespace

// Each header is added twice, with false for the command and true for the query. Commands store
// into trigger_ and return no text; queries return their answer. The handlers capture this, so
// they may run only while the Session lives.
void Session::addTriggerCommands() {
    tree_.add("TRIGger:SOURce", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const Parameter& p = call.parameters[0];
        // Both spellings of each word are taken; another word throws before trigger_ is touched,
        // so the old source stands.
        if (Is(p, "IMMediate")) trigger_.internal = false;
        else if (Is(p, "INTernal")) trigger_.internal = true;
        else throw ScpiError(code::illegalParameterValue, "IMMediate or INTernal");
        return std::nullopt;
    });
    tree_.add("TRIGger:SOURce", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return std::string(trigger_.internal ? "INT" : "IMM");
    });
    tree_.add("TRIGger:LEVel", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const double level = NumericValue(call.parameters[0], Unit::volt, levelLimits);
        // MIN, MAX and DEF arrive here as -1E9, 1E9 and 0, and a number in volts, so 2500mV is
        // compared and stored as 2.5.
        if (!(level >= levelLimits.minimum && level <= levelLimits.maximum))
            throw ScpiError(code::dataOutOfRange, "-1E9 to 1E9");
        trigger_.level = level;
        return std::nullopt;
    });
    tree_.add("TRIGger:LEVel", true, [this](const Call& call) -> std::optional<std::string> {
        // A limit asked for with the query is answered first; without one the answer is the stored
        // level.
        if (const std::optional<double> limit = QueriedLimit(call, levelLimits)) return NumberText(*limit);
        return NumberText(trigger_.level);
    });
    tree_.add("TRIGger:SLOPe", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const Parameter& p = call.parameters[0];
        if (Is(p, "POSitive")) trigger_.slope = TriggerSlope::rising;
        else if (Is(p, "NEGative")) trigger_.slope = TriggerSlope::falling;
        else throw ScpiError(code::illegalParameterValue, "POSitive or NEGative");
        return std::nullopt;
    });
    tree_.add("TRIGger:SLOPe", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return std::string(trigger_.slope == TriggerSlope::rising ? "POS" : "NEG");
    });
    tree_.add("TRIGger:INTernal:SOURce", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const std::vector<std::uint8_t> channels = ChannelList(call.parameters[0]);
        // ChannelList keeps ranges and repeats as written, so (@2) and (@2:2) pass with one entry,
        // while (@2:3) and (@2,2) have two and are refused.
        if (channels.size() != 1) throw ScpiError(code::illegalParameterValue, "one channel, (@0) to (@7)");
        trigger_.channel = channels.front();
        return std::nullopt;
    });
    tree_.add("TRIGger:INTernal:SOURce", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        // With no channel chosen the answer is the scan's first channel, or 0 for an empty scan.
        // That fallback is not stored, so it follows later changes of the scan. The argument of
        // value_or is worked out even when a channel is set, hence the test for empty before
        // front().
        return ChannelListText({trigger_.channel.value_or(scan_.empty() ? 0 : scan_.front())});
    });
    tree_.add("SAMPle:COUNt", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        // WholeValue throws before the assignment, so a refused count leaves the old one.
        trigger_.samples = WholeValue(call.parameters[0], samplesLimits, "1 to 1E6");
        return std::nullopt;
    });
    tree_.add("SAMPle:COUNt", true, [this](const Call& call) -> std::optional<std::string> {
        if (const std::optional<double> limit = QueriedLimit(call, samplesLimits)) return NumberText(*limit);
        return std::to_string(trigger_.samples);
    });
    tree_.add("SAMPle:COUNt:PRETrigger", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        trigger_.preTrigger = WholeValue(call.parameters[0], preTriggerLimits, "0 to 900000");
        return std::nullopt;
    });
    tree_.add("SAMPle:COUNt:PRETrigger", true, [this](const Call& call) -> std::optional<std::string> {
        if (const std::optional<double> limit = QueriedLimit(call, preTriggerLimits)) return NumberText(*limit);
        return std::to_string(trigger_.preTrigger);
    });
}

}  // namespace vantrel::scpi
