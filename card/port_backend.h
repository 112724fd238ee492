// The one narrow interface through which the port primitives reach a card:
// the real I/O ports, the simulated card, or a decorator over either.
#pragma once

#include <cstdint>

#include "card/registers.h"

namespace vantrel {

class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual void writeByte(Port port, std::uint8_t value) = 0;
    virtual std::uint8_t readByte(Port port) = 0;
    virtual void writeWord(Port port, std::uint16_t value) = 0;
    virtual std::uint16_t readWord(Port port) = 0;
};

}  // namespace vantrel
