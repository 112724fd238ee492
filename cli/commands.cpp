#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "acquisition/csv_writer.h"
#include "actions/number_text.h"
#include "actions/self_test.h"
#include "card/converter.h"
#include "card/failures.h"
#include "cli/values.h"

namespace vantrel::cli {
namespace {

// What was printed reaches its reader, or the command fails (a full disk, a
// closed pipe): a lost line is never a success.
void Deliver(std::FILE* out) {
    if (std::fflush(out) != 0 || std::ferror(out))
        throw EWriteFailure(std::string("Écriture impossible dans la sortie standard : ") +
                            std::strerror(errno));
}

// The French line of a reading, for a person.
class ReadingLines final : public SampleSink {
public:
    explicit ReadingLines(std::FILE* out) : out_(out) {}
    void take(const Sample& sample) override {
        std::fprintf(out_, "%s  N=%u  X=%s V\n", InputName(sample.input.channel).c_str(),
                     static_cast<unsigned>(sample.n), GeneralNumberText(sample.volts, '.').c_str());
        Deliver(out_);
    }

private:
    std::FILE* out_;
};

class CsvLines final : public SampleSink {
public:
    explicit CsvLines(std::FILE* out) : out_(out) {
        std::fputs(std::string(csvHeader).c_str(), out_);
    }
    void take(const Sample& sample) override {
        std::fputs(CsvLine(sample).c_str(), out_);
        Deliver(out_);
    }

private:
    std::FILE* out_;
};

}  // namespace

void ReportFailure(std::FILE* err, const char* message) {
    std::fprintf(err, "%s : %s\n", programName, message);
}

int RunSend(const Request& request, const Terminal& terminal) {
    SendOutput(request.output, request.code);
    std::fprintf(terminal.out, "SA%d  code=0x%03X (%u)  X=%s V\n", request.output,
                 static_cast<unsigned>(request.code), static_cast<unsigned>(request.code),
                 GeneralNumberText(OutputVolts(request.code), '.').c_str());
    Deliver(terminal.out);
    return 0;
}

int RunReset(const Terminal& terminal) {
    ResetOutputs();
    std::fputs("Sorties remises à 0.\n", terminal.out);
    Deliver(terminal.out);
    return 0;
}

int RunRead(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal) {
    Acquisition acquisition(request.plan, clock, stop);
    if (request.csv) {
        CsvLines lines(terminal.out);
        acquisition.run(lines);
    } else {
        ReadingLines lines(terminal.out);
        acquisition.run(lines);
    }
    return 0;
}

int RunAutotest(const Terminal& terminal) {
    return RunLoopbackSelfTest(terminal.out, '.', terminal.refusedAdvice);
}

int RunCommand(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal) {
    try {
        switch (request.command) {
        case Command::send: return RunSend(request, terminal);
        case Command::reset: return RunReset(terminal);
        case Command::read: return RunRead(request, clock, stop, terminal);
        case Command::log: return RunLog(request, clock, stop, terminal);
        case Command::autotest: return RunAutotest(terminal);
        }
    } catch (const PanelFailure& failure) {
        ReportFailure(terminal.err, failure.what());
    }
    return 1;
}

}  // namespace vantrel::cli
