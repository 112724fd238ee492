// vantrel-acq: sends, readings and logging from the command line. The
// arguments are read first (nothing touches the card on a wrong one); then
// the start on the card (launch/card_start.h), before any other work.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "acquisition/realtime.h"
#include "acquisition/tick_clock.h"
#include "acquisition/line_output.h"
#include "card/ports.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "launch/card_start.h"
#include "launch/command_line_end.h"

int main(int argc, char** argv) {
    using vantrel::cli::ParsedCommandLine;
    using vantrel::cli::programName;

    // A reader that left (| head) is a failed write, said and counted in the
    // status like any other, never a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // System messages (a full disk ...) in the user's language, with its
    // characters; numbers keep their full stop.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    const ParsedCommandLine parsed = vantrel::cli::ParseCommandLine(argc, argv);
    if (const auto status = vantrel::launch::EndWithoutRun(
            parsed.outcome, programName, parsed.error, [](bool version) {
                return vantrel::PrintOnStandardOutput(
                    programName, version ? vantrel::launch::VersionText(programName) : vantrel::cli::usageText);
            })) {
        return *status;
    }
    const vantrel::cli::Request& request = parsed.request;

    // The right to real time outlives the capabilities the start drops.
    if (request.realtime) vantrel::KeepRealtimeRight();
    vantrel::launch::CardStart start(request.card, programName);
    // The self-test and a waveform reset the outputs at their end: a
    // guardian makes that reset if the program dies first. A send keeps its
    // output by design.
    if (request.command == vantrel::cli::Command::autotest ||
        (request.command == vantrel::cli::Command::wave && !request.wave.hold)) {
        if (!start.guardOutputs(argv)) return 1;
    }
    // Past a file size limit, a write fails and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    vantrel::StopRequest stop;
    vantrel::cli::StopOnSignals(stop);

    try {
        const std::unique_ptr<vantrel::CardBackend> card = start.openBackend();
        vantrel::UsePortBackend(card->backend());
        vantrel::SteadyTickClock clock;
        vantrel::cli::Terminal terminal;
        terminal.statusLine = isatty(STDERR_FILENO) == 1;
        terminal.refusedAdvice = start.refusedAdvice();
        const int status = vantrel::cli::RunCommand(request, clock, stop, terminal);
        if (vantrel::OutputGuardian* guardian = start.guardian()) {
            if (guardian->gone()) std::fprintf(stderr, "%s : %s\n", programName, guardian->goneText().c_str());
            guardian->normalEndDone();
        }
        return status;
    } catch (const std::exception& failure) {
        vantrel::cli::ReportFailure(stderr, failure.what());
        return 1;
    }
}
