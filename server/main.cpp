// vantrel-scpi: the card as an SCPI instrument on TCP. The arguments are read
// first (nothing touches the card on a wrong one); then the card's ports are
// acquired and every capability is dropped, before any thread, socket or
// accept.
#include <asio.hpp>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "acquisition/line_output.h"
#include "card/card_backend.h"
#include "card/hardware_ports.h"
#include "card/output_guardian.h"
#include "card/ports.h"
#include "scpi/card_outputs.h"
#include "scpi/serialized_ports.h"
#include "server/options.h"
#include "server/server.h"

int main(int argc, char** argv) {
    using vantrel::server::ParsedOptions;
    using vantrel::server::programName;

    const ParsedOptions parsed = vantrel::server::ParseOptions(argc, argv);
    switch (parsed.outcome) {
    case ParsedOptions::Outcome::run:
        break;
    case ParsedOptions::Outcome::help:
        return vantrel::PrintOnStandardOutput(programName, vantrel::server::usageText);
    case ParsedOptions::Outcome::version:
        return vantrel::PrintOnStandardOutput(
            programName, std::string(programName) + " " + VANTREL_VERSION +
                             "\nLicence GPL-3.0-or-later : logiciel libre, sans aucune garantie.\n");
    case ParsedOptions::Outcome::error:
        std::fprintf(stderr, "%s : %s\n%s --help donne l'utilisation.\n", programName, parsed.error.c_str(),
                     programName);
        return 2;
    }
    const vantrel::server::Options& options = parsed.options;

    vantrel::HardwarePorts hardware;
    const std::string problem = vantrel::TakePortsOrDropPrivileges(options.card.simulation, hardware);
    if (!problem.empty()) std::fprintf(stderr, "%s : %s\n", programName, problem.c_str());
    // The guardian resets the outputs if this program dies before its own
    // final reset: forked right after the ports, before any thread or socket.
    std::unique_ptr<vantrel::OutputGuardian> guardian;
    try {
        guardian = vantrel::StartCardGuardian(options.card, hardware, programName, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s : %s\n", programName, failure.what());
        return 1;
    }

    // A client gone while its answer is written is a write error, not a signal.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        vantrel::CardBackend card(options.card, hardware, stderr);
        vantrel::scpi::SerializedPorts serialized(card.backend());
        vantrel::UsePortBackend(serialized);
        vantrel::scpi::CardOutputs outputs;
        vantrel::scpi::Identity identity{VANTREL_VERSION, options.card.simulation,
                                         vantrel::RefusedAccessAdvice(options.card, hardware), {},
                                         std::make_shared<vantrel::scpi::ReadingsMemory>(
                                             vantrel::scpi::ReadingsMemory::ReadingsIn(options.memoryMebibytes))};

        asio::io_context io(1);
        vantrel::server::Server server(io, options, outputs, identity, stderr);
        server.stopOnSignals();
        if (guardian) server.watchGuardian(*guardian);
        if (!server.listen()) return 1;
        io.run();

        // Every connection is over: the outputs go back to 0 V, once. When
        // that fails, the guardian is not told, and tries once more.
        try {
            outputs.reset();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s : remise à 0 des sorties impossible : %s\n", programName, failure.what());
            return 0;
        }
        if (guardian) {
            if (guardian->gone() && !server.guardianGoneSaid())
                std::fprintf(stderr, "%s : %s\n", programName, guardian->goneText().c_str());
            guardian->normalEndDone();
        }
        std::fprintf(stderr, "%s : arrêt, sorties remises à 0\n", programName);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s : %s\n", programName, failure.what());
        return 1;
    }
}
