// Single readings (MEASure), the range of each input (SENSe), the
// coefficients of X = a·N + b (CALCulate:SCALe) and the data format.
#include <cfloat>
#include <cmath>

#include "actions/coefficients.h"
#include "card/converter.h"
#include "card/failures.h"
#include "card/ranges.h"
#include "scpi/session.h"
#include "scpi/values.h"

namespace vantrel::scpi {
namespace {

// The smallest range whose full scale holds the expected volts.
std::uint8_t RangeOf(const Parameter& parameter) {
    // Tested before NumericValue, because AUTO is a choice of range and not a number of volts.
    if (parameter.kind == Parameter::Kind::character && MatchesKeyword(parameter.text, "AUTO"))
        return 0;  // no autoranging on the card: the widest range holds every input
    // The sign is dropped, so -5 V asks for the same range as 5 V. The limits let MINimum stand
    // for 1 V, MAXimum and DEFault for 10 V.
    const double volts = std::abs(NumericValue(parameter, Unit::volt, {1.0, 10.0, 10.0}));
    // Goes from the last index, the narrowest range, down to 0, the widest, and takes the first
    // that holds the volts. The test comes before the decrement, so the unsigned index does not
    // wrap within the loop.
    for (std::size_t i = rangeFullScales.size(); i-- > 0;)
        if (volts <= rangeFullScales[i]) return static_cast<std::uint8_t>(i);
    // Reached when even the widest range is too small, and also for a NaN, which fails every
    // comparison.
    throw ScpiError(code::dataOutOfRange, "ranges 1 V to 10 V");
}

// [range[,resolution],](@list): the channels, and the range when given.
std::vector<std::uint8_t> ChannelsAndRange(const Call& call, std::optional<std::uint8_t>& range) {
    // The count is checked first because back() needs at least one parameter. The list is always
    // the last one: with a single parameter range stays empty, and the caller then keeps the
    // ranges already set.
    ExpectParameters(call, 1, 3);
    const Parameter& list = call.parameters.back();
    if (list.kind != Parameter::Kind::expression) throw ScpiError(code::missingParameter, "channel list");
    if (call.parameters.size() >= 2) range = RangeOf(call.parameters[0]);
    // The resolution is evaluated only so that a malformed one is refused; its value has no effect
    // on the reading.
    if (call.parameters.size() == 3) (void)NumericValue(call.parameters[1], Unit::volt, {0, 1, 0});
    return ChannelList(list);
}

// Without a bound of their own, the coefficients may be any finite double; whether the resulting X
// fits is tested when one is set.
constexpr NumericLimits gainLimits{-DBL_MAX, DBL_MAX, fallbackCoeffA};
constexpr NumericLimits offsetLimits{-DBL_MAX, DBL_MAX, fallbackCoeffB};

}  // namespace

// Empty while scaling is off. The coefficients themselves are kept, so switching it on again
// brings back the same ones.
std::optional<Coefficients> Session::activeCoefficients() const {
    if (scaled_) return coefficients_;
    return std::nullopt;
}

void Session::addInputCommands() {
    // Makes the handlers of both MEASure? forms, which differ only in raw: counts as read from the
    // card, or values converted from them.
    const auto measure = [this](bool raw) {
        return [this, raw](const Call& call) -> std::optional<std::string> {
            std::optional<std::uint8_t> range;
            const std::vector<std::uint8_t> channels = ChannelsAndRange(call, range);
            // Refused before any range is changed or the card is read.
            if (!raw && format_ == DataFormat::integer16)
                throw ScpiError(code::settingsConflict, "INTeger,16 carries raw counts only");
            // A range given here is stored in the session, so it also applies to later readings of
            // these channels. Without one, each channel is read in the range it already has.
            if (range)
                for (std::uint8_t c : channels) ranges_[c] = *range;
            std::vector<StoredReading> readings;
            ReadingsNote note;
            // All channels are read before anything is sent, so a card failure on a later channel
            // gives an error and not half an answer. Each reading keeps the range it was taken in,
            // which its conversion to volts depends on.
            for (std::uint8_t c : channels) {
                readings.push_back({AcquireInput(c, ranges_[c]), c, ranges_[c]});
                note.add(readings.back().n);
            }
            noteReadings(note);
            // The answer is fetched in pieces: first 2 and count 3 copy readings 2, 3 and 4. The
            // lambda refers to the local vector, so it must not be kept after this handler
            // returns.
            sendReadings(readings.size(), raw, false, activeCoefficients(), [&](std::size_t first, std::size_t count) {
                const auto begin = readings.begin() + static_cast<std::ptrdiff_t>(first);
                return std::vector<StoredReading>(begin, begin + static_cast<std::ptrdiff_t>(count));
            });
            // Nothing is returned as text because the readings have gone out through sendReadings.
            return std::nullopt;
        };
    };
    tree_.add("MEASure[:VOLTage][:DC]", true, measure(false));
    tree_.add("MEASure[:VOLTage][:DC]:RAW", true, measure(true));
    tree_.add("CONFigure[:VOLTage][:DC]", false, [this](const Call& call) -> std::optional<std::string> {
        std::optional<std::uint8_t> range;
        // Only the channel list and the ranges are set; no reading is made. A refused parameter
        // throws before scan_ is assigned, so the former list stays.
        scan_ = ChannelsAndRange(call, range);
        if (range)
            for (std::uint8_t c : scan_) ranges_[c] = *range;
        return std::nullopt;
    });

    const std::string range = "[SENSe:]VOLTage[:DC]:RANGe[:UPPer]";
    tree_.add(range, false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 2, 2);
        const std::uint8_t index = RangeOf(call.parameters[0]);
        // The list is evaluated once, before the first assignment, so a bad channel list leaves
        // every range as it was.
        for (std::uint8_t c : ChannelList(call.parameters[1])) ranges_[c] = index;
        return std::nullopt;
    });
    // RANGe? [MINimum|MAXimum|DEFault,](@list)
    tree_.add(range, true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 2);
        std::optional<std::uint8_t> limit;
        if (call.parameters.size() == 2) {
            // Only a keyword may come before the list in the query: a number such as 5 is refused
            // with -224.
            if (call.parameters[0].kind != Parameter::Kind::character) throw ScpiError(code::illegalParameterValue);
            limit = RangeOf(call.parameters[0]);
        }
        std::string answer;
        for (std::uint8_t c : ChannelList(call.parameters.back())) {
            if (!answer.empty()) answer += ',';
            // With a limit each listed channel gets the same full scale, so MAXimum over two
            // channels gives the widest one twice; without it each gives its own.
            answer += NumberText(rangeFullScales[limit.value_or(ranges_[c])]);
        }
        return answer;
    });

    // Makes the setter of either coefficient: the member pointer picks a or b, and the limits are
    // copied into the handler.
    const auto coefficient = [this](double Coefficients::*member, const NumericLimits& limits) {
        return [this, member, limits](const Call& call) -> std::optional<std::string> {
            ExpectParameters(call, 1, 1);
            // Worked out on a copy, so a refused value leaves the coefficients in use untouched.
            // The test needs both, since a new gain must also fit the present offset.
            Coefficients trial = coefficients_;
            trial.*member = NumericValue(call.parameters[0], Unit::none, limits);
            // X is linear in N: within doubles at both ends, within them for every N.
            try {
                ReadingValue(0, trial.a, trial.b);
                // With b at 0, a gain of 1e305 passes at N = 0 but gives about 6.6e309 at 65535,
                // beyond the largest double (about 1.8e308), and is refused with -222.
                ReadingValue(65535, trial.a, trial.b);
            } catch (const EOverflow&) {
                throw ScpiError(code::dataOutOfRange, "X beyond the doubles");
            }
            coefficients_ = trial;
            return std::nullopt;
        };
    };
    tree_.add("CALCulate:SCALe:GAIN", false, coefficient(&Coefficients::a, gainLimits));
    tree_.add("CALCulate:SCALe:GAIN", true, [this](const Call& call) -> std::optional<std::string> {
        // With MINimum, MAXimum or DEFault the query gives that limit; otherwise it gives the gain
        // set, whether scaling is on or off.
        if (const std::optional<double> limit = QueriedLimit(call, gainLimits)) return NumberText(*limit);
        return NumberText(coefficients_.a);
    });
    tree_.add("CALCulate:SCALe:OFFSet", false, coefficient(&Coefficients::b, offsetLimits));
    tree_.add("CALCulate:SCALe:OFFSet", true, [this](const Call& call) -> std::optional<std::string> {
        if (const std::optional<double> limit = QueriedLimit(call, offsetLimits)) return NumberText(*limit);
        return NumberText(coefficients_.b);
    });
    tree_.add("CALCulate:SCALe[:STATe]", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        scaled_ = BooleanValue(call.parameters[0]);
        return std::nullopt;
    });
    tree_.add("CALCulate:SCALe[:STATe]", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return scaled_ ? "1" : "0";
    });

    tree_.add("FORMat[:DATA]", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 2);
        const Parameter& type = call.parameters[0];
        if (type.kind != Parameter::Kind::character) throw ScpiError(code::illegalParameterValue);
        // Gives the default when no length is typed. The three limits are equal, so a keyword such
        // as MAXimum also means that default.
        const auto length = [&](double byDefault) {
            if (call.parameters.size() < 2) return byDefault;
            return NumericValue(call.parameters[1], Unit::none, {byDefault, byDefault, byDefault});
        };
        DataFormat format;
        // A length after ASCii is evaluated but has no effect on the format.
        if (MatchesKeyword(type.text, "ASCii")) {
            (void)length(0);
            format = DataFormat::ascii;
        } else if (MatchesKeyword(type.text, "REAL")) {
            const double bits = length(64);
            if (bits != 64 && bits != 32) throw ScpiError(code::illegalParameterValue, "REAL,64 or REAL,32");
            format = bits == 64 ? DataFormat::real64 : DataFormat::real32;
        } else if (MatchesKeyword(type.text, "INTeger")) {
            if (length(16) != 16) throw ScpiError(code::illegalParameterValue, "INTeger,16");
            format = DataFormat::integer16;
        } else {
            throw ScpiError(code::illegalParameterValue);
        }
        // Assigned only once type and length have both been accepted, so a refused command keeps
        // the former format.
        format_ = format;
        return std::nullopt;
    });
    tree_.add("FORMat[:DATA]", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return DataFormatText(format_);
    });
    tree_.add("FORMat:BORDer", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        // The byte order is kept apart from the format: it can be set while ASCii is in use and
        // serves once a block format is chosen.
        const Parameter& order = call.parameters[0];
        if (order.kind == Parameter::Kind::character && MatchesKeyword(order.text, "NORMal"))
            order_ = ByteOrder::normal;
        else if (order.kind == Parameter::Kind::character && MatchesKeyword(order.text, "SWAPped"))
            order_ = ByteOrder::swapped;
        else
            throw ScpiError(code::illegalParameterValue);
        return std::nullopt;
    });
    tree_.add("FORMat:BORDer", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return order_ == ByteOrder::normal ? "NORM" : "SWAP";
    });
}

}  // namespace vantrel::scpi
