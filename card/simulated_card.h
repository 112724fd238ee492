// A deterministic card for machines without one, for teaching and for tests.
//
// DAC: the word written to SA1 or SA2 is latched and reaches its output on
// the write of 0 to the send-end register; output volts = code × 20/4096 − 10
// (low 12 bits of the code). The reset read brings both outputs to 0 V.
//
// ADC: channel and range registers (range 0..4 = ±10, ±5, ±2.5, ±1.25, ±1 V
// full scale); the start write samples the input, keeps status bit 0 set for
// three status reads (or until a millisecond of the card's clock has passed,
// for a caller held up meanwhile), and the result is the 12-bit offset-binary count of the
// input for that range, clamped to 0..4095.
//
// Inputs: EA0 = SA1 and EA1 = SA2 (loopback), EA2 = +5 V, EA3 = 0 V,
// EA4 = −2.5 V, EA5 = 0.5 Hz sine of 8 V peak, EA6 = ramp from −10 V to
// +10 V every 10 s, EA7 = 1 V with a little deterministic noise.
//
// Any access outside the card's register table throws ECardMisuse, so the
// simulated card also checks what the panel does.
//
// Its state is a plain structure: the card's own (a private card, for
// deterministic tests) or one shared by every program of the user (see
// shared_simulated_card.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "card/port_backend.h"
#include "card/ranges.h"

namespace vantrel {

enum class CardFault {
    none,
    noCard,   // nothing on the bus: every read gives all ones
    refused,  // the process may not touch ports: every access throws EPrivilege
};

// How far the simulated card is from a perfect one (all zero: ideal, the
// default). An input's count on a range is 2048 + (ideal − 2048)·(1 + gain)
// + offset + noise, rounded and clamped; the noise is a deterministic draw
// from the seed and the conversion's number, spread as a bell of that
// standard deviation. An output's volts are ideal·(1 + gain) + offset codes
// of 20/4096 V. Values read from a shared file are clamped to the limits.
struct SimulatedImperfections {
    static constexpr double gainLimit = 0.05;     // ±5 %
    static constexpr double offsetLimit = 100.0;  // codes
    static constexpr double noiseLimit = 50.0;    // codes

    struct Channel {
        double gain = 0.0;    // relative: 0.002 is +0.2 %
        double offset = 0.0;  // codes
        double noise = 0.0;   // codes, standard deviation (inputs only)
        bool operator==(const Channel&) const = default;
    };
    std::uint32_t seed = 0;
    std::array<std::array<Channel, rangeCount>, inputCount> inputs{};
    std::array<Channel, outputCount> outputs{};

    bool ideal() const;
    bool operator==(const SimulatedImperfections&) const = default;

    // Errors drawn from a seed, each within what a real card shows: gains
    // within ±0.5 %, offsets within ±4 codes, noise of 0.3 code on every
    // input range; outputs within ±0.3 % and ±3 codes.
    static SimulatedImperfections Drawn(std::uint32_t seed);
};

// Everything the card remembers between two accesses. Trivially copyable, so
// that it can live in a file mapped by several processes.
struct SimulatedCardState {
    std::array<std::uint16_t, 2> latch{0x800, 0x800};
    std::array<std::uint16_t, 2> output{0x800, 0x800};
    std::uint8_t channel = 0;
    std::uint8_t range = 0;
    std::uint16_t result = 0;
    std::int32_t busyReadsLeft = 0;
    double startedAt = 0.0;  // clock at the start of the conversion
    std::uint32_t conversions = 0;
    std::uint32_t resets = 0;  // reset reads so far
    // Which card this is, for its calibration: drawn when the card is made.
    std::uint64_t identity = 0;
    SimulatedImperfections imperfections;
};

// One access in words, for a refusal: "écriture 16 bits au port 0x250".
std::string AccessText(Port port, bool write, int width);

class SimulatedCard final : public PortBackend {
public:
    // Seconds since an arbitrary origin; drives the time-varying inputs.
    using Clock = std::function<double()>;

    static constexpr int busyStatusReads = 3;
    static constexpr double conversionSeconds = 1e-3;
    static constexpr int adcMaxCount = topCode;

    // state: where the card keeps its state (nullptr: in this object, the
    // card then private to it); it must outlive the card.
    explicit SimulatedCard(CardFault fault = CardFault::none, Clock clock = {},
                           SimulatedCardState* state = nullptr);
    SimulatedCard(const SimulatedCard&) = delete;
    SimulatedCard& operator=(const SimulatedCard&) = delete;

    void writeByte(Port port, std::uint8_t value) override;
    std::uint8_t readByte(Port port) override;
    void writeWord(Port port, std::uint16_t value) override;
    std::uint16_t readWord(Port port) override;

    // Voltage now on output 1 (SA1) or 2 (SA2).
    double outputVolts(int output) const;
    // Reset reads the card has answered since its power-on.
    std::uint32_t resetCount() const { return state_->resets; }
    // Voltage now on input 0..7.
    double inputVolts(int channel) const;
    // The card's errors (ideal unless set), and its identity.
    const SimulatedImperfections& imperfections() const { return state_->imperfections; }
    void setImperfections(const SimulatedImperfections& imperfections) { state_->imperfections = imperfections; }
    std::uint64_t identity() const { return state_->identity; }
    void setIdentity(std::uint64_t identity) { state_->identity = identity; }
    // The count this card gives for a voltage on an input's range, its
    // errors and the noise of conversion number `conversion` included.
    std::uint16_t measuredCount(double volts, int channel, std::uint8_t range, std::uint32_t conversion) const;
    // Full scale in volts of a range index (±10 V for an unknown index).
    static double fullScale(std::uint8_t range);
    // 12-bit offset-binary count of a voltage on a range.
    static std::uint16_t countOf(double volts, std::uint8_t range);

private:
    void checkAccess(Port port, bool write, int width) const;

    CardFault fault_;
    Clock clock_;
    SimulatedCardState own_;
    SimulatedCardState* state_;
};

}  // namespace vantrel
