// vantrel-acq: sends, readings and logging from the command line. The
// arguments are read first (nothing touches the card on a wrong one); then
// the card's ports are acquired and every capability is dropped, before any
// other work.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "acquisition/tick_clock.h"
#include "acquisition/line_output.h"
#include "card/card_backend.h"
#include "card/hardware_ports.h"
#include "card/output_guardian.h"
#include "card/ports.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"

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
    switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::run:
        break;
    case ParsedCommandLine::Outcome::help:
        return vantrel::PrintOnStandardOutput(programName, vantrel::cli::usageText);
    case ParsedCommandLine::Outcome::version:
        return vantrel::PrintOnStandardOutput(
            programName, std::string(programName) + " " + VANTREL_VERSION +
                             "\nLicence GPL-3.0-or-later : logiciel libre, sans aucune garantie.\n");
    case ParsedCommandLine::Outcome::error:
        std::fprintf(stderr, "%s : %s\n%s --help donne l'utilisation.\n", programName,
                     parsed.error.c_str(), programName);
        return 2;
    }
    const vantrel::cli::Request& request = parsed.request;

    vantrel::HardwarePorts hardware;
    // A privilege that could not be dropped is said, whatever the card.
    const std::string problem = vantrel::TakePortsOrDropPrivileges(request.card.simulation, hardware);
    if (!problem.empty()) std::fprintf(stderr, "%s : %s\n", programName, problem.c_str());

    // The self-test and a waveform reset the outputs at their end: a
    // guardian makes that reset if the program dies first. A send keeps its
    // output by design.
    std::unique_ptr<vantrel::OutputGuardian> guardian;
    if (request.command == vantrel::cli::Command::autotest ||
        (request.command == vantrel::cli::Command::wave && !request.wave.hold)) {
        try {
            guardian = vantrel::StartCardGuardian(request.card, hardware, programName, argv);
        } catch (const std::exception& failure) {
            vantrel::cli::ReportFailure(stderr, failure.what());
            return 1;
        }
    }
    // Past a file size limit, a write fails and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    vantrel::StopRequest stop;
    vantrel::cli::StopOnSignals(stop);

    try {
        vantrel::CardBackend card(request.card, hardware, stderr);
        vantrel::UsePortBackend(card.backend());
        vantrel::SteadyTickClock clock;
        vantrel::cli::Terminal terminal;
        terminal.statusLine = isatty(STDERR_FILENO) == 1;
        terminal.refusedAdvice = vantrel::RefusedAccessAdvice(request.card, hardware);
        const int status = vantrel::cli::RunCommand(request, clock, stop, terminal);
        if (guardian) {
            if (guardian->gone()) std::fprintf(stderr, "%s : %s\n", programName, guardian->goneText().c_str());
            guardian->normalEndDone();
        }
        return status;
    } catch (const std::exception& failure) {
        vantrel::cli::ReportFailure(stderr, failure.what());
        return 1;
    }
}
