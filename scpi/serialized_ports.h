// A decorator that makes one card usable from several threads of one
// process: each converter operation takes its turn, in the order asked (a
// thread sampling back to back cannot starve another), then the card's own
// lock. The trace of a decorated backend therefore never interleaves two
// operations.
#pragma once

#include <cstdint>

#include "card/port_backend.h"
#include "card/turn_queue.h"

namespace vantrel::scpi {

class SerializedPorts final : public PortBackend {
public:
    explicit SerializedPorts(PortBackend& inner) : inner_(inner) {}

    void writeByte(Port port, std::uint8_t value) override { inner_.writeByte(port, value); }
    std::uint8_t readByte(Port port) override { return inner_.readByte(port); }
    void writeWord(Port port, std::uint16_t value) override { inner_.writeWord(port, value); }
    std::uint16_t readWord(Port port) override { return inner_.readWord(port); }
    void lockCard() override;
    void unlockCard() noexcept override;
    std::optional<Program> reserveOutput(int output) override { return inner_.reserveOutput(output); }
    void releaseOutput(int output) noexcept override { inner_.releaseOutput(output); }
    std::optional<Program> outputHolder(int output) override { return inner_.outputHolder(output); }
    std::uint64_t resetGeneration() override { return inner_.resetGeneration(); }
    std::optional<Program> lastResetter() override { return inner_.lastResetter(); }
    void noteReset() override { inner_.noteReset(); }

private:
    PortBackend& inner_;
    TurnQueue turns_;
};

}  // namespace vantrel::scpi
