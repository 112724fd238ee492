/*
 * Stands in for the card's ports by logging each access in order and answering reads from queues
 * the test fills beforehand.
 */
#include "recording_ports.h"

#include <cstdio>

namespace vantrel::test {

std::string ToString(const Access& a) {
    char text[32];
    // The value gets one hex digit per four bits, so a 16-bit write of 0x12 to port 0x300 is "W16
    // 0x300 0x0012".
    std::snprintf(text, sizeof text, "%c%d 0x%03x 0x%0*x", a.direction, a.width,
                  static_cast<unsigned>(a.port), a.width / 4, a.value);
    return text;
}

void RecordingPorts::writeByte(Port port, std::uint8_t value) {
    accesses.push_back({'W', 8, port, value});
}

std::uint8_t RecordingPorts::readByte(Port port) {
    std::uint8_t value = 0;
    // Any value from 0 up is steady, and the queue is then left untouched.
    if (steadyByte >= 0) {
        value = static_cast<std::uint8_t>(steadyByte);
    } else if (!byteAnswers.empty()) {
        value = byteAnswers.front();
        byteAnswers.pop_front();
    }
    accesses.push_back({'R', 8, port, value});
    return value;
}

void RecordingPorts::writeWord(Port port, std::uint16_t value) {
    accesses.push_back({'W', 16, port, value});
}

std::uint16_t RecordingPorts::readWord(Port port) {
    std::uint16_t value = 0;
    if (!wordAnswers.empty()) {
        value = wordAnswers.front();
        wordAnswers.pop_front();
    }
    accesses.push_back({'R', 16, port, value});
    return value;
}

}  // namespace vantrel::test
