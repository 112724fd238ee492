// vantrel-mqtt: the card on an MQTT broker, as a Sparkplug B edge node. The
// arguments are read first (nothing touches the card on a wrong one); then
// the start on the card (launch/card_start.h), before any thread or socket.
#include <mosquitto.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/line_output.h"
#include "acquisition/stop_request.h"
#include "card/converter.h"
#include "card/ports.h"
#include "launch/card_start.h"
#include "launch/command_line_end.h"
#include "mqtt/block_buffer.h"
#include "mqtt/bridge.h"
#include "mqtt/options.h"
#include "mqtt/sampling.h"
#include "scpi/serialized_ports.h"

namespace {

vantrel::StopRequest stopRequest;

extern "C" void AskStop(int) { stopRequest.request(); }

void StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = AskStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    using vantrel::mqtt::ParsedOptions;
    using vantrel::mqtt::programName;

    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    const ParsedOptions parsed = vantrel::mqtt::ParseOptions(argc, argv);
    if (const auto status = vantrel::launch::EndWithoutRun(
            parsed.outcome, programName, parsed.error, [](bool version) {
                return vantrel::PrintOnStandardOutput(programName, version ? vantrel::launch::VersionText(programName)
                                                                           : vantrel::mqtt::usageText);
            })) {
        return *status;
    }
    const vantrel::mqtt::Options& options = parsed.options;

    // The guardian resets the outputs if this program dies before its own
    // final reset: forked right after the ports, before any thread or socket.
    vantrel::launch::CardStart start(options.card, programName);
    if (!start.guardOutputs(argv)) return 1;
    vantrel::OutputGuardian* const guardian = start.guardian();
    std::signal(SIGPIPE, SIG_IGN);
    StopOnSignals();

    try {
        std::optional<vantrel::mqtt::Credentials> credentials;
        if (!options.credentials.empty()) credentials = vantrel::mqtt::ReadCredentials(options.credentials);

        const std::unique_ptr<vantrel::CardBackend> card = start.openBackend();
        vantrel::scpi::SerializedPorts serialized(card->backend());
        vantrel::UsePortBackend(serialized);
        mosquitto_lib_init();

        vantrel::mqtt::BlockBuffer buffer(options.bufferMebibytes * 1024 * 1024 /
                                          vantrel::mqtt::BlockBuffer::bytesPerSample);
        bool firstSend = true;
        vantrel::mqtt::Bridge bridge(options, credentials, buffer,
                                     [&firstSend](int output, std::uint16_t code) {
                                         if (firstSend) vantrel::EnsureCardAnswers();
                                         firstSend = false;
                                         vantrel::SendOutput(output, code);
                                     },
                                     stderr);
        int status = 0;
        {
            vantrel::mqtt::Sampling sampling({options.inputs, options.range, options.rate, options.block}, buffer,
                                             stopRequest);
            bridge.run(stopRequest);
            // Its last block reaches the buffer before the bridge's last sends.
            sampling.stop();
            bridge.finish();
            if (sampling.failed()) {
                std::fprintf(stderr, "%s : %s\n", programName, sampling.failure().c_str());
                status = 1;
            }
        }
        mosquitto_lib_cleanup();

        // What the bridge drove goes back to 0 V, once. When that fails, the
        // guardian is not told, and tries once more.
        if (bridge.drove()) {
            try {
                vantrel::ResetOutputs();
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "%s : remise à 0 des sorties impossible : %s\n", programName, failure.what());
                return 1;
            }
        }
        if (guardian) {
            if (guardian->gone()) std::fprintf(stderr, "%s : %s\n", programName, guardian->goneText().c_str());
            guardian->normalEndDone();
        }
        std::fprintf(stderr, "%s : arrêt%s\n", programName, bridge.drove() ? ", sorties remises à 0" : "");
        return status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s : %s\n", programName, failure.what());
        return 1;
    }
}
