/*
 * Runs a client's program messages: execute() reads a line unit by unit, finds each unit's handler
 * in the command tree and writes its answer to the sink. Errors thrown on the way reach
 * pushError(), which records them in the status model and passes positive codes to the card
 * failure callback as well. What a background run or a waveform left behind (saturation, failures,
 * a pending completion) is collected by noteRunEnd() when the next line starts. sink_ points to
 * the caller's sink during execute() alone, so handlers that answer piecemeal depend on it being
 * set.
 */
#include "scpi/session.h"

#include <algorithm>
#include <cctype>

#include "actions/reading.h"
#include "scpi/card_failures.h"
#include "scpi/message.h"

namespace vantrel::scpi {

void ExpectParameters(const Call& call, std::size_t least, std::size_t most) {
    if (call.parameters.size() < least) throw ScpiError(code::missingParameter);
    if (call.parameters.size() > most) throw ScpiError(code::parameterNotAllowed);
}

unsigned RegisterValue(const Call& call, unsigned most) {
    ExpectParameters(call, 1, 1);
    const double limit = most;
    const double value = NumericValue(call.parameters[0], Unit::none, {0, limit, 0});
    // Accepts what rounds into the range: with most 255, 255.4 becomes 255 and 255.5 is refused.
    // Written as a negation so that a NaN is refused too.
    if (!(value >= -0.5 && value < limit + 0.5)) throw ScpiError(code::dataOutOfRange);
    return static_cast<unsigned>(value + 0.5);
}

std::optional<std::string> Number(unsigned value) { return std::to_string(value); }

std::optional<double> QueriedLimit(const Call& call, const NumericLimits& limits) {
    ExpectParameters(call, 0, 1);
    if (call.parameters.empty()) return std::nullopt;
    // Only a word such as MAX may follow the query; a plain number is refused, not echoed back as
    // a limit.
    if (call.parameters[0].kind != Parameter::Kind::character) throw ScpiError(code::illegalParameterValue);
    return NumericValue(call.parameters[0], Unit::none, limits);
}

// run_ takes its memory from the member identity_, which is declared, and so built, before it; the
// parameter has been moved from by then.
Session::Session(CardOutputs& outputs, Identity identity, std::size_t readingsCapacity)
    : outputs_(outputs), identity_(std::move(identity)), run_(readingsCapacity, identity_.readingsMemory) {
    if (identity_.realtime) {
        run_.useRealtime(*identity_.realtime);
        wave_.useRealtime(*identity_.realtime);
    }
    resetSettings();
    addCommonCommands();
    addSystemCommands();
    addOutputCommands();
    addInputCommands();
    addAcquisitionCommands();
    addStatusCommands();
    addWaveCommands();
    addTriggerCommands();
}

Session::~Session() {
    // The waveforms stop before the outputs are given back, so none still drives an output that
    // another client may take.
    wave_.reset();
    outputs_.releaseAll(this);
}

// Covers the acquisition and format settings only; waveform functions, symmetry, amplitude units
// and the status registers keep their values.
void Session::resetSettings() {
    ranges_.fill(0);
    coefficients_ = {fallbackCoeffA, fallbackCoeffB};
    scaled_ = false;
    scan_ = {0};
    interval_ = std::chrono::nanoseconds{0};
    count_ = 1;
    trigger_ = RunTrigger{};
    format_ = DataFormat::ascii;
    order_ = ByteOrder::normal;
}

void Session::pushError(const ScpiError& error) {
    const int c = error.code();
    status_.noteError(c, error.detail());
    if (c > 0 && identity_.onCardFailure) identity_.onCardFailure(ErrorEntry(c, error.detail()));
}

void Session::noteReadings(const ReadingsNote& note) {
    // The event bit latches while the condition bit follows the last reading: a saturated reading
    // followed by a good one leaves the event set and the condition clear.
    if (note.saturatedSeen) status_.questionableEvent |= questionable::saturated;
    if (note.lastSaturated) status_.questionableCondition |= questionable::saturated;
    else status_.questionableCondition &= static_cast<std::uint16_t>(~questionable::saturated);
}

void Session::noteRunReadings() {
    if (const std::optional<ReadingsNote> note = run_.takeReadingsNote()) noteReadings(*note);
}

void Session::noteRunEnd() {
    noteRunReadings();
    if (std::exception_ptr failure = wave_.takeFailure()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            pushError(CardFailureError(error));
        }
    }
    // A waveform's failure is reported even during a run, but the run's own failure and the
    // completion bit wait for its end. The bit is then set whether the run failed or not.
    if (run_.running()) return;
    if (std::optional<ScpiError> failure = run_.takeFailure()) pushError(*failure);
    if (completionPending_) {
        status_.eventStatus |= esr::operationComplete;
        completionPending_ = false;
    }
}

StatusSummary Session::statusSummary() {
    noteRunReadings();
    return status_.summary();
}

std::uint8_t Session::statusByte() {
    const bool waiting = answered_ || (sink_ != nullptr && sink_->answersWaiting());
    return statusSummary().byte(waiting);
}

void Session::beginAnswer() {
    if (answered_) sink_->write(";");
    answered_ = true;
}

// Parses the line with a reader of its own, so nothing is executed or recorded. One unit outside
// the list, as in "*IDN?;*WAI", disqualifies the whole line; an empty or malformed one gives false
// as well, which leaves the error for execute() to report.
bool Session::answersAtOnce(std::string_view line) const {
    if (run_.running()) return false;
    static const std::vector<std::string_view> quick = {"IDN", "STB", "ESR", "CLS", "ESE", "SRE", "OPT"};
    MessageReader reader(line);
    bool any = false;
    try {
        while (const std::optional<MessageUnit> unit = reader.next()) {
            if (!unit->common || unit->nodes.size() != 1) return false;
            std::string name = unit->nodes.front();
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (std::find(quick.begin(), quick.end(), name) == quick.end()) return false;
            any = true;
        }
    } catch (const ScpiError&) {
        return false;
    }
    return any;
}

std::string Session::execute(std::string_view line) {
    TextSink sink;
    execute(line, sink);
    return std::move(sink.text);
}

void Session::execute(std::string_view line, AnswerSink& sink) {
    // Comes first so that a status query in this very line already sees how the last run ended.
    noteRunEnd();
    path_.clear();  // every program message starts from the root
    sink_ = &sink;
    answered_ = false;
    bool abandoned = false;
    MessageReader reader(line);
    for (;;) {
        // A stop (a signal to the server) is honoured between commands: a
        // long line does not run on past it.
        if (sink.ended()) break;
        std::optional<MessageUnit> unit;
        try {
            unit = reader.next();
        } catch (const ScpiError& error) {
            pushError(error);  // the rest of the line is not executed
            break;
        }
        if (!unit) break;
        try {
            std::vector<std::string> nodes = std::move(unit->nodes);
            std::optional<CommandTree::Found> found;
            if (unit->common) {
                found = tree_.find(nodes, true, unit->query);
            } else {
                if (!unit->absolute && !path_.empty()) {
                    std::vector<std::string> relative = path_;
                    relative.insert(relative.end(), nodes.begin(), nodes.end());
                    // Not under the current path: from the root, as clients
                    // that omit the ":" expect.
                    found = tree_.tryFind(relative, false, unit->query);
                    // Keeps the full header, from which the next path is taken.
                    if (found) nodes = std::move(relative);
                }
                if (!found) found = tree_.find(nodes, false, unit->query);
                // The last node is dropped: after "SOUR1:VOLT 1" the path is SOUR1, so "VOLT:CODE
                // 5" is tried as SOUR1:VOLT:CODE. Common commands leave the path alone, and it is
                // set before the handler runs, so a failing handler does not lose it.
                path_.assign(nodes.begin(), nodes.end() - 1);
            }
            const Call call{unit->parameters, found->suffixes};
            if (std::optional<std::string> answer = (*found->handler)(call)) {
                beginAnswer();
                sink.write(*answer);
            }
        } catch (const ScpiError& error) {
            pushError(error);
            // Command errors (-100 to -199) end the line; after others, such as -222, the next
            // unit still runs.
            if (error.code() <= -100 && error.code() > -200) break;
        } catch (const AnswersAbandoned&) {
            abandoned = true;
            break;
        } catch (const std::exception& failure) {
            pushError(CardFailureError(failure));
        }
    }
    if (abandoned) {
        pushError(ScpiError(code::queryInterrupted, "answers not delivered"));
    } else if (answered_) {
        try {
            // Also reached after an error, so answers made before it are still terminated.
            sink.write("\n");
            sink.lineAnswered();
        } catch (const AnswersAbandoned&) {
            pushError(ScpiError(code::queryInterrupted, "answers not delivered"));
        }
    }
    sink_ = nullptr;
}

}  // namespace vantrel::scpi
