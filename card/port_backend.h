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

    // Exclusive use of the card from the first access of a converter
    // operation to its last: lockCard() waits a bounded time and throws when
    // the card stays taken; unlockCard() follows every successful lockCard().
    // A card no other program can reach needs nothing.
    virtual void lockCard() {}
    virtual void unlockCard() noexcept {}
};

}  // namespace vantrel
