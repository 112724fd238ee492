/*
 * Turns the bytes of a command payload into values the caller can act on, without driving an
 * output itself. Both readers parse the Sparkplug payload, then walk its metrics up to the first
 * one they can't accept. A failure comes back as a French text in refusal, not as an exception, so
 * the caller tests that field before using the rest.
 */
#include "mqtt/commands.h"

#include <cstdio>

#include "acquisition/sample.h"
#include "mqtt/payloads.h"
#include "mqtt/sparkplug_b.pb.h"

namespace vantrel::mqtt {
namespace {

using Metric = sparkplug::Payload::Metric;

std::string Quoted(const std::string& name) { return "« " + name + " »"; }

bool Parse(std::string_view bytes, sparkplug::Payload& payload) {
    return payload.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

DeviceCommand ReadDeviceCommand(std::string_view bytes) {
    DeviceCommand command;
    sparkplug::Payload payload;
    if (!Parse(bytes, payload)) {
        command.refusal = "commande illisible (pas une charge Sparkplug B)";
        return command;
    }
    // No return is needed here: the loop below then has nothing to visit, and the refusal stands.
    if (payload.metrics_size() == 0) command.refusal = "commande sans métrique";
    for (const Metric& metric : payload.metrics()) {
        const std::string& name = metric.name();
        const int output = name == "SA1" ? 1 : name == "SA2" ? 2 : 0;
        if (output == 0) {
            command.refusal = Quoted(name) + " : métrique inconnue (SA1 ou SA2 seulement)";
            break;
        }
        double volts = 0;
        if (metric.value_case() == Metric::kDoubleValue) volts = metric.double_value();
        else if (metric.value_case() == Metric::kFloatValue) volts = metric.float_value();
        else {
            command.refusal = name + " : valeur qui n'est pas une tension (Double ou Float, en volts)";
            break;
        }
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too.
        if (!(volts >= outputLowestVolts && volts <= outputHighestVolts)) {
            char text[128];
            std::snprintf(text, sizeof text, "%s : %g V hors de -10 V à 9.995 V", name.c_str(), volts);
            command.refusal = text;
            break;
        }
        // The volts kept are computed back from the code, so they tell what the code stands for,
        // not the figure requested.
        const std::uint16_t code = OutputCodeOfVolts(volts);
        command.writes.push_back({output, code, OutputCodeVolts(code)});
    }
    // Writes accepted before the faulty metric go too: SA1 = 5 followed by an unknown name leaves
    // no write.
    if (!command.refusal.empty()) command.writes.clear();
    return command;
}

NodeCommand ReadNodeCommand(std::string_view bytes) {
    NodeCommand command;
    sparkplug::Payload payload;
    if (!Parse(bytes, payload)) {
        command.refusal = "commande illisible (pas une charge Sparkplug B)";
        return command;
    }
    for (const Metric& metric : payload.metrics()) {
        if (metric.name() != rebirthMetric) {
            // Refused whole: no rebirth for the metrics before it either.
            command.rebirth = false;
            command.refusal = Quoted(metric.name()) + " : commande du nœud inconnue (" + rebirthMetric + ")";
            return command;
        }
        // A Rebirth that is false or not a Boolean is accepted without effect.
        if (metric.value_case() == Metric::kBooleanValue && metric.boolean_value()) command.rebirth = true;
    }
    return command;
}

}  // namespace vantrel::mqtt
