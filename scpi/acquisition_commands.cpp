// Acquisition on the core's schedule: the scan list, the interval, the
// count, INITiate in the background, ABORt, FETCh?, READ?, R? and the count
// of readings kept.
#include <algorithm>
#include <cmath>

#include "acquisition/sample.h"
#include "scpi/data_format.h"
#include "scpi/session.h"
#include "scpi/values.h"

namespace vantrel::scpi {
namespace {

constexpr double longestInterval = 3600.0;
constexpr double largestCount = 1e9;
constexpr NumericLimits intervalLimits{0, longestInterval, 0};
constexpr NumericLimits countLimits{1, largestCount, 1};
// SCPI's infinity, what TRIGger:COUNt? answers for an endless run; a count
// this large or larger is endless.
constexpr const char* infinity = "9.9E37";
// The same value as the text above; keep the two equal, so that the answer to TRIGger:COUNt? can
// be sent back as a setting.
constexpr double infiniteCount = 9.9e37;

}  // namespace

// Writes `count` readings in pieces fetched through `slice`, in one of three shapes: binary words
// behind a block header, text behind a block header, or bare text. `raw` sends the card's counts;
// otherwise each reading is converted to volts with its own range and the coefficients given.
void Session::sendReadings(std::size_t count, bool raw, bool block, const std::optional<Coefficients>& coefficients,
                           const ReadingsSlice& slice) {
    // Refused before beginAnswer(), so the error does not follow the start of an answer.
    if (!raw && format_ == DataFormat::integer16)
        throw ScpiError(code::settingsConflict, "INTeger,16 carries raw counts only");
    // A piece: some 100 kB of text, so a whole buffer never is.
    constexpr std::size_t pieceReadings = 8192;
    // The last piece is shorter: 10,000 readings make pieces of 8,192 and 1,808.
    const auto piece = [&](std::size_t first) {
        const std::vector<StoredReading> readings = slice(first, std::min(pieceReadings, count - first));
        if (raw) {
            std::vector<std::uint16_t> counts;
            counts.reserve(readings.size());
            for (const StoredReading& r : readings) counts.push_back(r.n);
            return CountsPiece(counts, format_, order_);
        }
        std::vector<double> volts;
        volts.reserve(readings.size());
        for (const StoredReading& r : readings) volts.push_back(SampleVolts(r.n, r.range, coefficients));
        return VoltsPiece(volts, format_, order_);
    };
    // A word size of 0 stands for a text format, whose length is not known from the count.
    const std::size_t word = BlockWordSize(format_);
    beginAnswer();
    if (word != 0) {
        sink_->write(BlockHeader(count * word));
    } else if (block) {
        // The text's length comes first: the pieces are made twice.
        std::size_t length = 0;
        // Each piece is counted with one comma, and the last has none, hence the -1 below: pieces
        // of 100 and 40 characters add up to 142, and the header says 141. `slice` must give the
        // same readings on both passes, or the header would not match what follows.
        for (std::size_t first = 0; first < count; first += pieceReadings) length += piece(first).size() + 1;
        sink_->write(BlockHeader(length > 0 ? length - 1 : 0));
    }
    // With a count of 0 nothing is written here, so a block answer is just its header with length
    // 0.
    for (std::size_t first = 0; first < count; first += pieceReadings) {
        // Only text needs a comma where two pieces meet; binary words follow each other directly,
        // as the header's length assumes.
        if (first > 0 && word == 0) sink_->write(",");
        sink_->write(piece(first));
    }
}

// Gathers the session's settings into a plan and starts the run, with or without the internal
// trigger. Settings that conflict throw before run_.start(), so a refused start leaves
// completionPending_ and the status bits as they were.
void Session::startRun() {
    AcquisitionPlan plan;
    // ranges_ is indexed by channel number, not by position in the scan list.
    for (std::uint8_t c : scan_) plan.inputs.push_back({c, ranges_[c]});
    plan.interval = interval_;
    // TRIGger:COUNt triggers of SAMPle:COUNt scans each.
    if (count_) plan.count = *count_ * trigger_.samples;
    // The coefficients travel with the plan; answers later convert with run_.coefficients(), not
    // with whatever is active by then.
    plan.coefficients = activeCoefficients();
    if (!trigger_.internal) {
        run_.start(std::move(plan));
    } else {
        // Without a chosen source the first scanned input triggers. value_or() evaluates front()
        // even when a source is set, so scan_ must not be empty here.
        const std::uint8_t channel = trigger_.channel.value_or(scan_.front());
        // The plan lists the scanned inputs only, so a source outside them would have no readings
        // to trigger on.
        if (std::find(scan_.begin(), scan_.end(), channel) == scan_.end())
            throw ScpiError(code::settingsConflict,
                            "TRIGger:INTernal:SOURce " + ChannelListText({channel}) + " is not in ROUTe:SCAN");
        // Compares in whole numbers to avoid rounding: with 100 samples, 90 before the trigger
        // gives 900 against 900 and passes, while 91 gives 910 and is refused.
        if (trigger_.preTrigger * 10 > trigger_.samples * 9)
            throw ScpiError(code::settingsConflict, "SAMPle:COUNt:PRETrigger beyond 90 % of SAMPle:COUNt");
        // The engine holds a window whole while it fills: one that the
        // readings memory could not keep is refused before it starts.
        const std::uint64_t windowReadings = trigger_.samples * scan_.size();
        // A window counts readings, not scans: 1,000 samples of 4 inputs need room for 4,000.
        if (windowReadings > run_.capacity())
            throw ScpiError(code::outOfMemory, "a window of " + std::to_string(windowReadings) +
                                                   " readings: a session keeps " + std::to_string(run_.capacity()) +
                                                   " at most");
        TriggeredRun triggered;
        triggered.settings.channel = channel;
        triggered.settings.level = trigger_.level;
        triggered.settings.slope = trigger_.slope;
        // One tick is one scan of all the inputs, so SAMPle:COUNt is the window's length as it
        // stands, not multiplied by the inputs.
        triggered.settings.windowTicks = static_cast<std::size_t>(trigger_.samples);
        triggered.settings.preTriggerTicks = static_cast<std::size_t>(trigger_.preTrigger);
        triggered.settings.mode = TriggerMode::normal;
        // TRIGger:COUNt counts windows here; left empty, it sets no limit.
        triggered.windows = count_;
        run_.start(std::move(plan), triggered);
    }
    completionPending_ = false;
    // Bits are added to the event register, not replaced. An untimed run without the internal
    // trigger sets only the measuring bit.
    status_.operationEvent |= operation::measuring |
                              (interval_.count() > 0 || trigger_.internal ? operation::waitingForTrigger : 0);
}

// Registers the commands in tree_. The handlers capture `this` and read the settings when called,
// so the Session must stay at the same address as long as tree_ can call them.
void Session::addAcquisitionCommands() {
    tree_.add("ROUTe:SCAN", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        scan_ = ChannelList(call.parameters[0]);
        return std::nullopt;
    });
    tree_.add("ROUTe:SCAN", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return ChannelListText(scan_);
    });
    tree_.add("TRIGger:TIMer", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const double seconds = NumericValue(call.parameters[0], Unit::second, intervalLimits);
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        if (!(seconds >= 0 && seconds <= longestInterval)) throw ScpiError(code::dataOutOfRange, "0 to 3600 s");
        // Rounded rather than truncated, since a decimal fraction may land just under a whole
        // nanosecond; 0.0001 s becomes 100,000 ns.
        interval_ = std::chrono::nanoseconds{std::llround(seconds * 1e9)};
        return std::nullopt;
    });
    tree_.add("TRIGger:TIMer", true, [this](const Call& call) -> std::optional<std::string> {
        if (const std::optional<double> limit = QueriedLimit(call, intervalLimits)) return NumberText(*limit);
        return NumberText(static_cast<double>(interval_.count()) / 1e9);
    });
    tree_.add("TRIGger:COUNt", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 1, 1);
        const Parameter& p = call.parameters[0];
        // The keyword is tried first because INFinity is handled here as a word, not as a number.
        if (p.kind == Parameter::Kind::character && MatchesKeyword(p.text, "INFinity")) {
            count_.reset();
            return std::nullopt;
        }
        const double count = NumericValue(p, Unit::none, countLimits);
        // Must precede the range check, which would refuse 9.9E37 as being above 1E9.
        if (count >= infiniteCount) {
            count_.reset();
            return std::nullopt;
        }
        // Fractions are refused, not rounded: 2.5 differs from its floor, 2. NaN fails the range
        // test.
        if (!(count >= 1 && count <= largestCount) || count != std::floor(count))
            throw ScpiError(code::dataOutOfRange, "1 to 1E9 or INFinity");
        count_ = static_cast<std::uint64_t>(count);
        return std::nullopt;
    });
    tree_.add("TRIGger:COUNt", true, [this](const Call& call) -> std::optional<std::string> {
        if (const std::optional<double> limit = QueriedLimit(call, countLimits)) return NumberText(*limit);
        return count_ ? std::to_string(*count_) : infinity;
    });
    tree_.add("INITiate[:IMMediate]", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        if (run_.running()) throw ScpiError(code::initIgnored);
        startRun();
        return std::nullopt;
    });
    // The bus trigger (a VXI-11 client's device_trigger, GPIB's GET): the
    // acquisition as set up starts, as INITiate starts it.
    tree_.add("*TRG", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        if (run_.running()) throw ScpiError(code::initIgnored);
        startRun();
        return std::nullopt;
    });
    tree_.add("ABORt", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        run_.abort();
        return std::nullopt;
    });
    // Reads without removing, so FETCh? can be repeated over the same readings; R? removes them by
    // its own call to discard().
    const auto kept = [this](std::size_t first, std::size_t count) { return run_.readings(first, count); };
    // Every reading of the run, once it has ended.
    const auto fetch = [this, kept](bool raw) {
        // Builds one handler for volts and one for raw counts; `raw` and `kept` are captured by
        // value because they are gone once registration returns.
        return [this, raw, kept](const Call& call) -> std::optional<std::string> {
            ExpectParameters(call, 0, 0);
            waitForFiniteRun();
            const std::size_t count = run_.available();
            // An empty memory is an error here, unlike R?, which answers with an empty block.
            if (count == 0) throw ScpiError(code::dataStale, "no readings");
            sendReadings(count, raw, false, run_.coefficients(), kept);
            return std::nullopt;
        };
    };
    tree_.add("FETCh[:VOLTage][:DC]", true, fetch(false));
    tree_.add("FETCh[:VOLTage][:DC]:RAW", true, fetch(true));
    const auto read = [this, kept](bool raw) {
        return [this, raw, kept](const Call& call) -> std::optional<std::string> {
            ExpectParameters(call, 0, 0);
            if (!count_) throw ScpiError(code::settingsConflict, "READ? needs a finite TRIGger:COUNt");
            // sendReadings() makes the same check, but only after the run; made here, it spares
            // taking readings that could not be sent.
            if (!raw && format_ == DataFormat::integer16)
                throw ScpiError(code::settingsConflict, "INTeger,16 carries raw counts only");
            // Its answer holds every reading: one that would not fit is
            // refused before it starts, not once the memory is full.
            const std::uint64_t readings = *count_ * trigger_.samples * scan_.size();
            // 10 triggers of 100 samples on 4 inputs make 4,000 readings to compare with the
            // capacity.
            if (readings > run_.capacity())
                throw ScpiError(code::outOfMemory, "READ? of " + std::to_string(readings) + " readings: a session keeps " +
                                                       std::to_string(run_.capacity()) + " at most");
            startRun();
            waitForRun();
            // Checked before anything is sent, so a failed run answers with its error and not with
            // the readings it managed to take.
            if (std::optional<ScpiError> failure = run_.takeFailure()) throw *failure;
            sendReadings(run_.available(), raw, false, run_.coefficients(), kept);
            return std::nullopt;
        };
    };
    tree_.add("READ[:VOLTage][:DC]", true, read(false));
    tree_.add("READ[:VOLTage][:DC]:RAW", true, read(true));
    // The oldest readings, removed, while the run goes on: always a block.
    tree_.add("R", true, [this, kept](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 1);
        const double capacity = static_cast<double>(run_.capacity());
        // Without a parameter, up to the whole capacity is asked for.
        std::size_t most = run_.capacity();
        if (!call.parameters.empty()) {
            const double asked = NumericValue(call.parameters[0], Unit::none, {1, capacity, capacity});
            // Cast only when below the capacity; a larger number leaves `most` at the capacity and
            // avoids converting a double that might not fit.
            if (!(asked >= 1)) throw ScpiError(code::dataOutOfRange, "at least 1");
            // Never more than the readings memory holds.
            if (asked < capacity) most = static_cast<std::size_t>(asked);
        }
        // Taken once and used for both sending and discarding: readings that arrive meanwhile are
        // neither sent nor lost, and wait for the next R?.
        const std::size_t count = std::min(most, run_.available());
        sendReadings(count, false, true, run_.coefficients(), kept);
        // Comes after the sending, so if that throws, for instance because the format is
        // INTeger,16, the readings stay in memory.
        run_.discard(count);
        return std::nullopt;
    });
    tree_.add("DATA:POINts", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return std::to_string(run_.available());
    });
}

}  // namespace vantrel::scpi
