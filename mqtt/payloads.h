// The messages of the edge node and of its device "carte", as Sparkplug B
// payloads (sparkplug_b.proto), and the plain JSON form of a block.
//
// Node: NBIRTH (bdSeq, Node Control/Rebirth), NDEATH (bdSeq alone, no seq).
// Device "carte": DBIRTH with EA0..EA7 in volts (Double, properties
// "unite" = "V" and "calibre" = the full scale in volts), SA1 and SA2 in
// volts, and the bridge's own metrics: "Bloc" (the block's number),
// "Perdus" (samples dropped by the bounded buffer since the start) and
// "Erreur" (the last refused command, empty when none). DDATA: one metric
// per sample with its own timestamp, then Bloc, Perdus, and the outputs and
// Erreur when they changed since the last DDATA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/sample_block.h"

namespace vantrel::mqtt {

inline constexpr const char* deviceName = "carte";
inline constexpr const char* rebirthMetric = "Node Control/Rebirth";

struct Topics {
    std::string group, node;
    std::string node_(const char* kind) const { return "spBv1.0/" + group + "/" + kind + "/" + node; }
    std::string device(const char* kind) const { return node_(kind) + "/" + deviceName; }
    // The plain form: one JSON object per block, and the node's state,
    // "en ligne" or "hors ligne" (retained, the latter as the will).
    std::string jsonData() const { return "vantrel/" + group + "/" + node + "/" + deviceName; }
    std::string jsonState() const { return "vantrel/" + group + "/" + node + "/etat"; }
};

struct DeviceSetup {
    std::vector<std::uint8_t> inputs;  // channels, in order
    double fullScale = 10.0;           // volts
};

// What a DDATA adds to its samples.
struct DataExtras {
    std::uint64_t lost = 0;
    std::optional<double> sa1, sa2;      // volts, when changed
    std::optional<std::string> error;    // when a command was refused since
};

std::string NodeBirth(std::uint64_t bdSeq, std::uint64_t seq, std::int64_t nowMs);
std::string NodeDeath(std::uint64_t bdSeq, std::int64_t nowMs);
// sa1, sa2: the volts last sent, or nothing (then null) before any.
std::string DeviceBirth(const DeviceSetup& setup, std::optional<double> sa1, std::optional<double> sa2,
                        std::uint64_t lost, std::uint64_t seq, std::int64_t nowMs);
std::string DeviceData(const SampleBlock& block, const DataExtras& extras, std::uint64_t seq, std::int64_t nowMs);

// {"bloc": N, "perdus": L, "echantillons": [{"entree": "EA0", "t": MS, "v": VOLTS}, ...]}
// and "SA1", "SA2", "erreur" as in a DDATA.
std::string JsonBlock(const SampleBlock& block, const DataExtras& extras);

// Milliseconds since the epoch of a sample.
inline std::int64_t Milliseconds(std::int64_t epochNanoseconds) { return epochNanoseconds / 1000000; }

}  // namespace vantrel::mqtt
