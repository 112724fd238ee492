// A backend that hands every call to another one: a decorator (the trace,
// the turns of a server's threads) overrides only what it changes.
#pragma once

#include <cstdint>
#include <optional>

#include "card/port_backend.h"

namespace vantrel {

class PortDecorator : public PortBackend {
public:
    explicit PortDecorator(PortBackend& inner) : inner_(inner) {}

    void writeByte(Port port, std::uint8_t value) override { inner_.writeByte(port, value); }
    std::uint8_t readByte(Port port) override { return inner_.readByte(port); }
    void writeWord(Port port, std::uint16_t value) override { inner_.writeWord(port, value); }
    std::uint16_t readWord(Port port) override { return inner_.readWord(port); }
    void lockCard() override { inner_.lockCard(); }
    void unlockCard() noexcept override { inner_.unlockCard(); }
    std::optional<Program> reserveOutput(int output) override { return inner_.reserveOutput(output); }
    void releaseOutput(int output) noexcept override { inner_.releaseOutput(output); }
    std::optional<Program> outputHolder(int output) override { return inner_.outputHolder(output); }
    std::uint64_t resetGeneration() override { return inner_.resetGeneration(); }
    std::optional<Program> lastResetter() override { return inner_.lastResetter(); }
    void noteReset() override { inner_.noteReset(); }

protected:
    PortBackend& inner_;
};

}  // namespace vantrel
