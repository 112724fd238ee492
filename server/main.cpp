// vantrel-scpi: the card as an SCPI instrument on TCP. The arguments are read
// first (nothing touches the card on a wrong one); then the start on the
// card (launch/card_start.h), before any thread, socket or accept.
#include <asio.hpp>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/line_output.h"
#include "card/ports.h"
#include "acquisition/realtime.h"
#include "launch/card_start.h"
#include "launch/command_line_end.h"
#include "scpi/card_outputs.h"
#include "scpi/serialized_ports.h"
#include "server/announcer.h"
#include "server/options.h"
#include "server/server.h"
#include "server/web_control.h"
#include "server/web_server.h"

int main(int argc, char** argv) {
    using vantrel::server::ParsedOptions;
    using vantrel::server::programName;

    const ParsedOptions parsed = vantrel::server::ParseOptions(argc, argv);
    if (const auto status = vantrel::launch::EndWithoutRun(
            parsed.outcome, programName, parsed.error, [](bool version) {
                return vantrel::PrintOnStandardOutput(programName, version ? vantrel::launch::VersionText(programName)
                                                                           : vantrel::server::usageText);
            })) {
        return *status;
    }
    const vantrel::server::Options& options = parsed.options;
    // The web side's user and password, read before anything touches the card.
    std::optional<vantrel::server::Credentials> credentials;
    if (!options.webControlFile.empty()) {
        std::string error;
        credentials = vantrel::server::ReadCredentials(options.webControlFile, error);
        if (!credentials) {
            std::fprintf(stderr, "%s : %s\n", programName, error.c_str());
            return 2;
        }
    }

    // The guardian resets the outputs if this program dies before its own
    // final reset: forked right after the ports, before any thread or socket.
    // The right to real time outlives the capabilities the start drops.
    if (options.realtime) vantrel::KeepRealtimeRight();
    vantrel::launch::CardStart start(options.card, programName);
    if (!start.guardOutputs(argv)) return 1;
    vantrel::OutputGuardian* const guardian = start.guardian();

    // A client gone while its answer is written is a write error, not a signal.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const std::unique_ptr<vantrel::CardBackend> card = start.openBackend();
        vantrel::scpi::SerializedPorts serialized(card->backend());
        vantrel::UsePortBackend(serialized);
        vantrel::scpi::CardOutputs outputs;
        vantrel::scpi::Identity identity{VANTREL_VERSION, options.card.simulation,
                                         start.refusedAdvice(), {},
                                         std::make_shared<vantrel::scpi::ReadingsMemory>(
                                             vantrel::scpi::ReadingsMemory::ReadingsIn(options.memoryMebibytes))};

        if (options.realtime) identity.realtime = vantrel::RealtimeLinesOn(stderr, programName);

        asio::io_context io(1);
        vantrel::server::Server server(io, options, outputs, identity, stderr);
        server.stopOnSignals();
        if (guardian) server.watchGuardian(*guardian);
        if (!server.listen()) return 1;
        const auto log = [](const std::string& text) {
            std::fprintf(stderr, "%s : %s\n", programName, text.c_str());
            std::fflush(stderr);
        };
        vantrel::server::DeviceFacts facts;
        facts.serialNumber = options.card.simulation ? "SIMULATION" : "0";
        facts.firmware = VANTREL_VERSION;
        facts.simulated = options.card.simulation;
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        facts.hostName = host;
        facts.scpiPort = server.ports().front();
        facts.vxi11 = server.vxi11Port() != 0;
        std::unique_ptr<vantrel::server::WebServer> web;
        if (options.httpPort) {
            // The server's clients, asked on its own thread (a second at most).
            auto clients = [&io, &server]() -> std::vector<std::string> {
                auto asked = std::make_shared<std::promise<std::vector<std::string>>>();
                std::future<std::vector<std::string>> answer = asked->get_future();
                asio::post(io, [asked, &server] { asked->set_value(server.peers()); });
                if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return {};
                return answer.get();
            };
            vantrel::scpi::Identity webIdentity = identity;
            webIdentity.client = "page web";
            std::unique_ptr<vantrel::server::WebControl> control;
            if (credentials) {
                vantrel::scpi::Identity controlIdentity = identity;
                controlIdentity.client = "page web";
                control = std::make_unique<vantrel::server::WebControl>(outputs, controlIdentity, *credentials);
            }
            web = std::make_unique<vantrel::server::WebServer>(
                options, facts, std::make_unique<vantrel::server::WebReadings>(outputs, webIdentity, clients),
                std::move(control), log);
            if (!web->start()) return 1;
            facts.httpPort = web->port();
        }
        std::unique_ptr<vantrel::server::Announcer> announcer;
        if (options.announce) {
            vantrel::server::Announcement announcement;
            announcement.scpiPort = facts.scpiPort;
            announcement.vxi11 = facts.vxi11;
            announcement.httpPort = facts.httpPort;
            announcement.txt = vantrel::server::LxiTxtRecords(facts.manufacturer, facts.model, facts.serialNumber,
                                                              facts.firmware);
            announcer = std::make_unique<vantrel::server::Announcer>(std::move(announcement), log);
        }
        io.run();
        announcer.reset();
        if (web) web->stop();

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
