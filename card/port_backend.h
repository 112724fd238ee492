// The one narrow interface through which the port primitives reach a card:
// the real I/O ports, the simulated card, or a decorator over either.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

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
    // What a card shared between programs keeps of its outputs' owners
    // (see card/output_reservation.h); each is called with the card held.
    // A card no other program can reach keeps nothing: every output free,
    // no reset ever seen.
    struct Program {
        std::string name;
        long pid = 0;
    };
    // Reserves output 1 (SA1) or 2 (SA2) for this process; another
    // program's reservation, when it has the output, is returned instead.
    virtual std::optional<Program> reserveOutput(int) { return std::nullopt; }
    virtual void releaseOutput(int) noexcept {}
    // Another program's reservation of the output, or nothing.
    virtual std::optional<Program> outputHolder(int) { return std::nullopt; }
    // How many resets the card has had, as far as it can tell, and who
    // made the last one.
    virtual std::uint64_t resetGeneration() { return 0; }
    virtual std::optional<Program> lastResetter() { return std::nullopt; }
    // This process has just made a reset.
    virtual void noteReset() {}
};

}  // namespace vantrel
