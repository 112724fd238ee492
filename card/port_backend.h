// The one narrow interface through which the port primitives reach a card:
// the real I/O ports, the simulated card, or a decorator over either.
#pragma once

#include <atomic>
#include <cstdint>

#include "card/registers.h"

namespace vantrel {

class PortBackend {
public:
    PortBackend() = default;
    // A copy has found out nothing yet (presence).
    PortBackend(const PortBackend&) {}
    PortBackend& operator=(const PortBackend&) { return *this; }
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

    // What the converter has found out about the card behind this backend
    // during the run (converter.h): nothing yet, a card that answers, or an
    // empty bus.
    enum class Presence { unknown, answering, absent };
    std::atomic<Presence> presence{Presence::unknown};
};

}  // namespace vantrel
