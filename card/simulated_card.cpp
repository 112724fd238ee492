/*
 * Answers 8- and 16-bit port accesses out of a SimulatedCardState, either the object's own or one
 * supplied by the caller. Each access goes through the same gates in order: the refused fault, the
 * register table, the noCard fault, then the register's effect. An output moves in two steps, a
 * word write filling its latch and the send-end write copying it. A start write computes the count
 * at once from the selected channel and range; the status reads then only act out the conversion
 * time before the result is fetched. Loopback inputs read outputVolts, so an output's error shows
 * in what is measured there.
 */
#include "card/simulated_card.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "card/failures.h"
#include "card/ranges.h"
#include "card/scale.h"
#include "card/registers.h"

namespace vantrel {
namespace {

constexpr std::uint16_t dacZeroCode = outputZeroCode;

double CodeVolts(std::uint16_t code) { return OutputCodeVolts(code); }

SimulatedCard::Clock SteadyClock() {
    const auto origin = std::chrono::steady_clock::now();
    return [origin] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
    };
}

// Small, well-spread integer hash for the noise of EA7.
std::uint32_t Mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

double Clamped(double value, double limit) { return std::clamp(value, -limit, limit); }

// A value in [-1, 1) from a seed and an index.
double Spread(std::uint32_t seed, std::uint32_t index) {
    // The index is mixed before it meets the seed, so neighbouring indexes give unrelated values.
    // Dividing by 2^31 maps 0..2^32−1 to 0 up to just under 2: a hash of 0x80000000 gives exactly
    // 0.
    return Mix(seed ^ Mix(index * 0x85ebca6bU + 0x27d4eb2fU)) / 2147483648.0 - 1.0;
}

}  // namespace

// The comparison value bears the same seed, so a seed alone does not make a card imperfect. The
// braces fill the first member, which must therefore stay the seed.
bool SimulatedImperfections::ideal() const { return *this == SimulatedImperfections{seed}; }

SimulatedImperfections SimulatedImperfections::Drawn(std::uint32_t seed) {
    SimulatedImperfections drawn;
    drawn.seed = seed;
    // Draws take consecutive indexes in a fixed order: each input, range by range, then the
    // outputs. Reordering the loops or inserting a draw would change the card that a given seed
    // produces.
    std::uint32_t index = 0;
    for (auto& ranges : drawn.inputs)
        for (auto& channel : ranges) {
            channel.gain = 0.005 * Spread(seed, index++);
            channel.offset = 4.0 * Spread(seed, index++);
            channel.noise = 0.3;
        }
    for (auto& output : drawn.outputs) {
        output.gain = 0.003 * Spread(seed, index++);
        output.offset = 3.0 * Spread(seed, index++);
    }
    return drawn;
}

std::string AccessText(Port port, bool write, int width) {
    char text[48];
    std::snprintf(text, sizeof text, "%s %d bits au port 0x%03x", write ? "écriture" : "lecture", width,
                  static_cast<unsigned>(port));
    return text;
}

// By default state_ points into this very object, so a member-wise copy would go on using the
// first card's state.
SimulatedCard::SimulatedCard(CardFault fault, Clock clock, SimulatedCardState* state)
    : fault_(fault), clock_(clock ? std::move(clock) : SteadyClock()), state_(state ? state : &own_) {}

// The accesses the card answers: what the panel writes and reads, each at
// one width only.
void SimulatedCard::checkAccess(Port port, bool write, int width) const {
    bool known = false;
    // Registers sharing an address share a case and are told apart by direction, which is why two
    // cases test the width alone.
    switch (port) {
    case portSA1: known = write && width == 16; break;
    case portSendEnd: known = write && width == 8; break;
    case portSA2: known = width == 16; break;  // also portReset when read
    case portChannel:
    case portRange: known = write && width == 8; break;
    case portStatus: known = !write && width == 8; break;
    case portStart: known = width == 16; break;  // also portResult when read
    default: break;
    }
    if (!known) throw ECardMisuse("Accès hors de la table de la carte : " + AccessText(port, write, width));
}

void SimulatedCard::writeByte(Port port, std::uint8_t value) {
    // Being refused comes before the table check, so even a wrong port throws EPrivilege. The
    // noCard test comes after it, so misuse is still reported with an empty bus.
    if (fault_ == CardFault::refused) throw EPrivilege();
    checkAccess(port, true, 8);
    if (fault_ == CardFault::noCard) return;
    switch (port) {
    case portSendEnd:
        // Both latches are copied together, so codes written one after the other appear on the two
        // outputs at the same moment. A nonzero value is accepted and changes nothing.
        if (value == 0) state_->output = state_->latch;
        break;
    case portChannel: state_->channel = value & 0x07; break;
    case portRange: state_->range = value; break;
    default: break;
    }
}

void SimulatedCard::writeWord(Port port, std::uint16_t value) {
    if (fault_ == CardFault::refused) throw EPrivilege();
    checkAccess(port, true, 16);
    if (fault_ == CardFault::noCard) return;
    switch (port) {
    case portSA1: state_->latch[0] = value; break;
    case portSA2: state_->latch[1] = value; break;
    case portStart:
        // The count is fixed here: later writes of channel, range or outputs do not alter it. The
        // number is incremented afterwards, so EA7 and the noise draw both see the same conversion
        // number.
        state_->result = measuredCount(inputVolts(state_->channel), state_->channel, state_->range,
                                       state_->conversions);
        ++state_->conversions;
        state_->busyReadsLeft = busyStatusReads;
        state_->startedAt = clock_();
        break;
    default: break;
    }
}

std::uint8_t SimulatedCard::readByte(Port port) {
    if (fault_ == CardFault::refused) throw EPrivilege();
    checkAccess(port, false, 8);
    if (fault_ == CardFault::noCard) return 0xFF;
    // portStatus is the only byte register that can be read. A count found
    // beyond what a conversion sets (a shared state spoilt) is taken as one.
    if (state_->busyReadsLeft > busyStatusReads) state_->busyReadsLeft = busyStatusReads;
    if (state_->busyReadsLeft > 0) {
        // A caller held up past the conversion time (a descheduled process)
        // finds the conversion over, as it would on the card.
        if (clock_() - state_->startedAt >= conversionSeconds) {
            state_->busyReadsLeft = 0;
            return 0x00;
        }
        // While the clock stays within the conversion time, successive status reads after a start
        // give 1, 1, 1, then 0.
        --state_->busyReadsLeft;
        return 0x01;
    }
    return 0x00;
}

std::uint16_t SimulatedCard::readWord(Port port) {
    if (fault_ == CardFault::refused) throw EPrivilege();
    checkAccess(port, false, 16);
    if (fault_ == CardFault::noCard) return 0xFFFF;
    if (port == portReset) {
        // The latches are reset too; otherwise the next send-end write would bring the old codes
        // back to the outputs.
        state_->latch = {dacZeroCode, dacZeroCode};
        state_->output = state_->latch;
        ++state_->resets;
        return 0;
    }
    return state_->result;  // portResult
}

double SimulatedCard::outputVolts(int output) const {
    const int index = output == 1 ? 0 : 1;
    const double ideal = CodeVolts(state_->output[index]);
    const auto& error = state_->imperfections.outputs[index];
    if (error.gain == 0.0 && error.offset == 0.0) return ideal;
    // The offset is in codes: 3 codes add 3 × 20/4096, about 0.015 V.
    return ideal * (1.0 + Clamped(error.gain, SimulatedImperfections::gainLimit)) +
           Clamped(error.offset, SimulatedImperfections::offsetLimit) * (20.0 / codeSteps);
}

std::uint16_t SimulatedCard::measuredCount(double volts, int channel, std::uint8_t range,
                                           std::uint32_t conversion) const {
    const auto& imperfections = state_->imperfections;
    const auto& error = imperfections.inputs[static_cast<std::size_t>(channel & 0x07)][KnownRange(range)];
    if (error.gain == 0.0 && error.offset == 0.0 && error.noise == 0.0) return CountOfVolts(volts, range);
    const double fs = rangeFullScales[KnownRange(range)];
    const double middle = codeSteps / 2.0;
    double count = (volts + fs) / (2.0 * fs) * codeSteps;
    // Gain pivots on mid-scale, so it leaves 0 V unmoved. For 5 V on ±10 V the ideal count is
    // 3072; a gain of 0.005 and an offset of 2 give 2048 + 1024 × 1.005 + 2 = 3079.12, rounded to
    // 3079.
    count = middle + (count - middle) * (1.0 + Clamped(error.gain, SimulatedImperfections::gainLimit)) +
            Clamped(error.offset, SimulatedImperfections::offsetLimit);
    if (error.noise != 0.0) {
        // Four uniform draws summed: a bell of unit standard deviation.
        double sum = 0.0;
        for (std::uint32_t i = 0; i < 4; ++i)
            sum += (Mix(imperfections.seed * 0x9e3779b9U ^ Mix(conversion * 4U + i + 1U)) / 4294967296.0) - 0.5;
        // Each draw has variance 1/12, four have 1/3, hence the factor √3. The sum stays within
        // ±2, so the noise never passes about 3.5 standard deviations.
        count += sum * std::sqrt(3.0) * std::clamp(error.noise, 0.0, SimulatedImperfections::noiseLimit);
    }
    count = std::floor(count + 0.5);
    // Written as a negation so that a NaN, which fails every comparison, also gives 0 instead of
    // reaching the integer cast.
    if (!(count >= 0.0)) return 0;
    if (count > topCode) return topCode;
    return static_cast<std::uint16_t>(count);
}

double SimulatedCard::inputVolts(int channel) const {
    switch (channel & 0x07) {
    case 0: return outputVolts(1);
    case 1: return outputVolts(2);
    case 2: return 5.0;
    case 3: return 0.0;
    case 4: return -2.5;
    case 5: return 8.0 * std::sin(2.0 * std::numbers::pi * 0.5 * clock_());
    // At 7.5 s the ramp is at −10 + 15 = 5 V; at 10 s it falls back to −10 V.
    case 6: return -10.0 + 2.0 * std::fmod(clock_(), 10.0);
    default: {
        // ±4 mV around 1 V, a different value at each conversion.
        const double unit = (Mix(state_->conversions) % 2001) / 1000.0 - 1.0;
        return 1.0 + 0.004 * unit;
    }
    }
}

double SimulatedCard::fullScale(std::uint8_t range) { return rangeFullScales[KnownRange(range)]; }

std::uint16_t SimulatedCard::countOf(double volts, std::uint8_t range) { return CountOfVolts(volts, range); }

}  // namespace vantrel
