#include "card/trace_ports.h"

namespace vantrel {

void TracePorts::line(char direction, int width, Port port, unsigned value) {
    std::fprintf(out_, "%c%d 0x%03x 0x%0*x\n", direction, width, static_cast<unsigned>(port),
                 width / 4, value);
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
