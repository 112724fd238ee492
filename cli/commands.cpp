/*
 * Routes a parsed request to its command and carries out the short ones: send, reset, read and the
 * self-test. The results of the first three go through Deliver, which throws when a line cannot be
 * written, so lost output does not pass for success. A reading passes sample by sample from the
 * acquisition to a sink that prints it at once. RunCommand turns a PanelFailure from a command
 * into one message on err and status 1. The message helpers and the real-time scope are shared
 * with the other commands.
 */
#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "acquisition/csv_writer.h"
#include "acquisition/line_output.h"
#include "actions/number_text.h"
#include "actions/self_test.h"
#include "card/converter.h"
#include "card/failures.h"
#include "cli/values.h"

namespace vantrel::cli {
namespace {

// What is printed reaches its reader, or the command fails (a full disk, a
// closed pipe): a lost line is never a success. A stop asked while the
// reader takes nothing leaves the lines it did not take, counted in left.
void Deliver(std::FILE* out, std::string_view text, const StopRequest* stop = nullptr,
             std::size_t* left = nullptr) {
    LinesWritten written;
    // Text already buffered in the stream must go out first, because WriteLines writes to the
    // descriptor directly and would otherwise overtake it. A stream with no descriptor, for which
    // fileno gives a negative value, falls back to fwrite and a flush.
    if (std::fflush(out) != 0) written.error = errno;
    else if (const int fd = fileno(out); fd >= 0) written = WriteLines(fd, text, stop);
    else if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        written.error = errno;
    if (written.error != 0)
        throw EWriteFailure(std::string("Écriture impossible dans la sortie standard : ") +
                            std::strerror(written.error));
    // Added, not assigned, so a caller can total the unwritten lines over many calls.
    if (left) *left += written.left;
}

// The lines of a reading, for a person ("EA2  N=3072  X=5 V") or as CSV.
class ReadingLines final : public SampleSink {
public:
    // In CSV the header goes out on construction, so the object has to be built before the
    // acquisition starts.
    ReadingLines(std::FILE* out, bool csv, const StopRequest& stop) : out_(out), csv_(csv), stop_(stop) {
        if (csv_) Deliver(out_, csvHeader, &stop_, &left_);
    }
    // Each sample is delivered as soon as it is taken, so a person or a pipe follows the reading
    // live. A write failure throws from here, out of the acquisition's run.
    void take(const Sample& sample) override {
        if (csv_) {
            Deliver(out_, CsvLine(sample), &stop_, &left_);
            return;
        }
        char line[128];
        std::snprintf(line, sizeof line, "%s  N=%u  X=%s V\n", InputName(sample.input.channel).c_str(),
                      static_cast<unsigned>(sample.n), GeneralNumberText(sample.volts, '.').c_str());
        Deliver(out_, line, &stop_, &left_);
    }
    std::size_t left() const { return left_; }

private:
    std::FILE* out_;
    bool csv_;
    const StopRequest& stop_;
    std::size_t left_ = 0;
};

}  // namespace

// Without --realtime, sampling_ stays empty and the object does nothing, so callers can declare
// one in every case.
RealtimeRun::RealtimeRun(const Request& request, std::FILE* err) {
    if (!request.realtime) return;
    sampling_.emplace(RealtimeSettings{}, RealtimeLinesOn(err, programName));
}

void ReportLeftLines(std::FILE* err, std::size_t left) {
    if (left == 0) return;
    std::fprintf(err, "%s : %zu %s à l'arrêt : la sortie ne les lisait plus.\n", programName, left,
                 left == 1 ? "ligne non écrite" : "lignes non écrites");
}

void ReportFailure(std::FILE* err, const char* message) {
    std::fprintf(err, "%s : %s\n", programName, message);
}

// A send or a reset cannot tell an empty bus from a card: one status read
// first says which (EnsureCardAnswers).
int RunSend(const Request& request, const Terminal& terminal) {
    EnsureCardAnswers();
    SendOutput(request.output, request.code);
    char line[128];
    // The volts are computed back from the code, so they show what the code stands for: 0x800 is
    // printed with 2048 and 0 V.
    std::snprintf(line, sizeof line, "SA%d  code=0x%03X (%u)  X=%s V\n", request.output,
                  static_cast<unsigned>(request.code), static_cast<unsigned>(request.code),
                  GeneralNumberText(OutputCodeVolts(request.code), '.').c_str());
    // The output has already changed by now; a failure here concerns the printed line only.
    Deliver(terminal.out, line);
    return 0;
}

int RunReset(const Terminal& terminal) {
    EnsureCardAnswers();
    ResetOutputs();
    Deliver(terminal.out, "Sorties remises à 0.\n");
    return 0;
}

int RunRead(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal) {
    Acquisition acquisition(request.plan, clock, stop);
    ReadingLines lines(terminal.out, request.csv, stop);
    {
        // The inner block ends real-time sampling as soon as the run is over, before the report on
        // err.
        const RealtimeRun realtime(request, terminal.err);
        acquisition.run(lines);
    }
    // Lines left unwritten after a stop are reported, but the status stays 0: the stop was asked
    // for.
    ReportLeftLines(terminal.err, lines.left());
    return 0;
}

int RunAutotest(const Terminal& terminal) {
    return RunLoopbackSelfTest(terminal.out, '.', terminal.refusedAdvice);
}

// Each command returns its own status from the switch. Only a caught PanelFailure, or a command
// value with no case, reaches the final return 1; other exceptions pass through to the caller.
int RunCommand(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal) {
    try {
        switch (request.command) {
        case Command::send: return RunSend(request, terminal);
        case Command::reset: return RunReset(terminal);
        case Command::read: return RunRead(request, clock, stop, terminal);
        case Command::log: return RunLog(request, clock, stop, terminal);
        case Command::capture: return RunCapture(request, clock, stop, terminal);
        case Command::autotest: return RunAutotest(terminal);
        case Command::wave: return RunWave(request, clock, stop, terminal);
        }
    } catch (const PanelFailure& failure) {
        ReportFailure(terminal.err, failure.what());
    }
    return 1;
}

}  // namespace vantrel::cli
