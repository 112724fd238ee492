// A fake card that records every access and answers reads from a script.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "card/port_backend.h"

namespace vantrel::test {

struct Access {
    char direction;  // 'W' or 'R'
    int width;       // 8 or 16
    Port port;
    unsigned value;  // written, or answered
    bool operator==(const Access&) const = default;
};

std::string ToString(const Access& access);

// Lets GoogleTest print accesses as the trace does.
inline void PrintTo(const Access& access, std::ostream* os) { *os << ToString(access); }

class RecordingPorts final : public PortBackend {
public:
    // Answers of the next byte reads (then 0) and word reads (then 0).
    std::deque<std::uint8_t> byteAnswers;
    std::deque<std::uint16_t> wordAnswers;
    // When set, every byte read answers this and the script is ignored.
    int steadyByte = -1;

    std::vector<Access> accesses;
    // What the card says of its outputs' reservations (no port access):
    // another program's, by output; its reset count and last resetter.
    std::array<std::optional<Program>, 2> otherHolders{};
    std::uint64_t resets = 0;
    std::optional<Program> resetter;

    void writeByte(Port port, std::uint8_t value) override;
    std::uint8_t readByte(Port port) override;
    void writeWord(Port port, std::uint16_t value) override;
    std::uint16_t readWord(Port port) override;
    std::optional<Program> reserveOutput(int output) override { return otherHolders[output - 1]; }
    std::optional<Program> outputHolder(int output) override { return otherHolders[output - 1]; }
    std::uint64_t resetGeneration() override { return resets; }
    std::optional<Program> lastResetter() override { return resetter; }
};

}  // namespace vantrel::test
