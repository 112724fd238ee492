/*
 * Builds the messages the bridge publishes, as Sparkplug B protobuf bytes or as JSON text. Each
 * builder fills a payload from its arguments alone and returns it serialized; no state is kept
 * between calls, so bdSeq, seq and the clock come from the caller. The birth names the device's
 * metrics with their types, and the data messages then report under the same names.
 */
#include "mqtt/payloads.h"

#include <nlohmann/json.hpp>

#include "acquisition/sample.h"
#include "mqtt/sparkplug_b.pb.h"

namespace vantrel::mqtt {
namespace {

using sparkplug::Payload;
using Metric = sparkplug::Payload::Metric;

// Appends a metric with its name, type and time but no value; the caller must set the value or
// mark it null. The payload owns the returned metric, so the pointer is good only while the
// payload lives.
Metric* Add(Payload& payload, const std::string& name, sparkplug::DataType type, std::int64_t ms) {
    Metric* metric = payload.add_metrics();
    metric->set_name(name);
    metric->set_datatype(type);
    metric->set_timestamp(static_cast<std::uint64_t>(ms));
    return metric;
}

// An unknown voltage is sent as an explicit null, so that the metric is still declared with its
// type.
void Volts(Payload& payload, const char* name, std::optional<double> volts, std::int64_t ms) {
    Metric* metric = Add(payload, name, sparkplug::Double, ms);
    if (volts) metric->set_double_value(*volts);
    else metric->set_is_null(true);
}

// Keys and values are parallel lists matched by position, so each key must be added together with
// its value.
void Property(Payload::PropertySet& set, const char* key, const std::string& text) {
    set.add_keys(key);
    Payload::PropertyValue* value = set.add_values();
    value->set_type(sparkplug::String);
    value->set_string_value(text);
}

void Property(Payload::PropertySet& set, const char* key, double number) {
    set.add_keys(key);
    Payload::PropertyValue* value = set.add_values();
    value->set_type(sparkplug::Double);
    value->set_double_value(number);
}

void Counters(Payload& payload, std::uint64_t block, std::uint64_t lost, std::int64_t ms) {
    Add(payload, "Bloc", sparkplug::UInt64, ms)->set_long_value(block);
    Add(payload, "Perdus", sparkplug::UInt64, ms)->set_long_value(lost);
}

// Finishes a payload. Without a seq the field is left unset, which differs from sending 0; the
// NDEATH relies on this.
std::string Bytes(Payload& payload, std::int64_t ms, std::optional<std::uint64_t> seq) {
    payload.set_timestamp(static_cast<std::uint64_t>(ms));
    if (seq) payload.set_seq(*seq);
    return payload.SerializeAsString();
}

}  // namespace

std::string NodeBirth(std::uint64_t bdSeq, std::uint64_t seq, std::int64_t nowMs) {
    Payload payload;
    Add(payload, "bdSeq", sparkplug::UInt64, nowMs)->set_long_value(bdSeq);
    Add(payload, rebirthMetric, sparkplug::Boolean, nowMs)->set_boolean_value(false);
    return Bytes(payload, nowMs, seq);
}

// Carries the same bdSeq as the NBIRTH of its connection, which lets a consumer match the death to
// the birth it ends.
std::string NodeDeath(std::uint64_t bdSeq, std::int64_t nowMs) {
    Payload payload;
    Add(payload, "bdSeq", sparkplug::UInt64, nowMs)->set_long_value(bdSeq);
    return Bytes(payload, nowMs, std::nullopt);
}

std::string DeviceBirth(const DeviceSetup& setup, std::optional<double> sa1, std::optional<double> sa2,
                        std::uint64_t lost, std::uint64_t seq, std::int64_t nowMs) {
    Payload payload;
    for (const std::uint8_t channel : setup.inputs) {
        Metric* metric = Add(payload, InputName(channel), sparkplug::Double, nowMs);
        metric->set_is_null(true);  // no sample yet
        Property(*metric->mutable_properties(), "unite", std::string("V"));
        Property(*metric->mutable_properties(), "calibre", setup.fullScale);
    }
    Volts(payload, "SA1", sa1, nowMs);
    Volts(payload, "SA2", sa2, nowMs);
    // Null because no block number is known at birth, whereas the count of lost ones already is.
    Add(payload, "Bloc", sparkplug::UInt64, nowMs)->set_is_null(true);
    Add(payload, "Perdus", sparkplug::UInt64, nowMs)->set_long_value(lost);
    Add(payload, "Erreur", sparkplug::String, nowMs)->set_string_value("");
    return Bytes(payload, nowMs, seq);
}

std::string DeviceData(const SampleBlock& block, const DataExtras& extras, std::uint64_t seq, std::int64_t nowMs) {
    Payload payload;
    // A channel's name recurs once per sample, each with the time of its own measurement; the
    // payload and the other metrics carry the time of sending.
    for (const TimedSample& sample : block.samples)
        Add(payload, InputName(sample.channel), sparkplug::Double, Milliseconds(sample.epochNanoseconds))
            ->set_double_value(sample.volts);
    Counters(payload, block.number, extras.lost, nowMs);
    // Here an absent value leaves the metric out, where the birth sends a null: data reports only
    // what the extras hold.
    if (extras.sa1) Volts(payload, "SA1", extras.sa1, nowMs);
    if (extras.sa2) Volts(payload, "SA2", extras.sa2, nowMs);
    if (extras.error) Add(payload, "Erreur", sparkplug::String, nowMs)->set_string_value(*extras.error);
    return Bytes(payload, nowMs, seq);
}

std::string JsonBlock(const SampleBlock& block, const DataExtras& extras) {
    nlohmann::ordered_json object;
    object["bloc"] = block.number;
    object["perdus"] = extras.lost;
    // A reference into the object, whose ordered form stores its members in a vector. Adding a key
    // may move them, so the samples are all appended before SA1, SA2 or erreur is set.
    nlohmann::ordered_json& samples = object["echantillons"] = nlohmann::ordered_json::array();
    for (const TimedSample& sample : block.samples)
        samples.push_back({{"entree", InputName(sample.channel)},
                           {"t", Milliseconds(sample.epochNanoseconds)},
                           {"v", sample.volts}});
    if (extras.sa1) object["SA1"] = *extras.sa1;
    if (extras.sa2) object["SA2"] = *extras.sa2;
    if (extras.error) object["erreur"] = *extras.error;
    return object.dump();
}

}  // namespace vantrel::mqtt
