// A decorator that writes one line per port access to a stream:
//   W8 0x251 0x00   W16 0x250 0x0abc   R8 0x255 0x01   R16 0x256 0x0bb8
// (direction, width, port, value; for reads the value read). An access that
// fails is not written. The lines of an operation made under the card's lock
// are kept and written once the lock is released: a reader of the trace that
// sleeps (a blocked pipe) slows this program, never the other programs that
// wait for the card.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "card/port_decorator.h"

namespace vantrel {

class TracePorts final : public PortDecorator {
public:
    TracePorts(PortBackend& inner, std::FILE* out) : PortDecorator(inner), out_(out) {}

    void writeByte(Port port, std::uint8_t value) override;
    std::uint8_t readByte(Port port) override;
    void writeWord(Port port, std::uint16_t value) override;
    std::uint16_t readWord(Port port) override;
    void lockCard() override;
    void unlockCard() noexcept override;

private:
    void line(char direction, int width, Port port, unsigned value);

    std::FILE* out_;
    std::mutex kept_;
    int locked_ = 0;     // operations under the lock, of any thread
    std::string lines_;  // their lines, not yet written
};

}  // namespace vantrel
