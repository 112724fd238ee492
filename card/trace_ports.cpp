/*
 * Passes each port access to the inner backend and formats it as a line, written at once or
 * appended to lines_ while locked_ is above zero. kept_ guards the count and the buffer, and is
 * released before the stream is written.
 */
#include "card/trace_ports.h"

namespace vantrel {

void TracePorts::line(char direction, int width, Port port, unsigned value) {
    // width / 4 is the number of hex digits: 8 bits give 0x01, 16 bits 0x0bb8. The text fits the
    // buffer, so n is the exact length to append.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%c%d 0x%03x 0x%0*x\n", direction, width,
                                static_cast<unsigned>(port), width / 4, value);
    {
        const std::lock_guard<std::mutex> lock(kept_);
        if (locked_ > 0) {
            lines_.append(text, static_cast<std::size_t>(n));
            return;
        }
    }
    std::fputs(text, out_);
}

void TracePorts::lockCard() {
    inner_.lockCard();
    const std::lock_guard<std::mutex> lock(kept_);
    ++locked_;
}

void TracePorts::unlockCard() noexcept {
    inner_.unlockCard();
    std::string lines;
    {
        const std::lock_guard<std::mutex> lock(kept_);
        // With two operations counted, the first unlock leaves locked_ at 1 and the lines stay for
        // the second.
        if (--locked_ == 0) lines.swap(lines_);
    }
    if (!lines.empty()) std::fputs(lines.c_str(), out_);
}

void TracePorts::writeByte(Port port, std::uint8_t value) {
    inner_.writeByte(port, value);
    line('W', 8, port, value);
}

std::uint8_t TracePorts::readByte(Port port) {
    const std::uint8_t value = inner_.readByte(port);
    line('R', 8, port, value);
    return value;
}

void TracePorts::writeWord(Port port, std::uint16_t value) {
    inner_.writeWord(port, value);
    line('W', 16, port, value);
}

std::uint16_t TracePorts::readWord(Port port) {
    const std::uint16_t value = inner_.readWord(port);
    line('R', 16, port, value);
    return value;
}

}  // namespace vantrel
