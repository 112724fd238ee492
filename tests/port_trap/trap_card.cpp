/*
 * Serves the trapped accesses from a simulated card and logs them. TrapCard::access picks the
 * card's method by width and direction, turns a refusal into an empty bus's answer, then writes
 * one line through TrapLog. An absent card takes the same path, built with the noCard fault.
 */
#include "trap_card.h"

#include "card/failures.h"

namespace vantrel::trap {

void TrapLog::line(pid_t tid, const std::string& text) {
    if (!out_) return;
    std::fprintf(out_, "%d %s\n", static_cast<int>(tid), text.c_str());
    std::fflush(out_);
}

TrapCard::TrapCard(bool present, TrapLog& log)
    : present_(present), log_(log),
      card_(present ? CardFault::none : CardFault::noCard) {}

std::uint32_t TrapCard::access(pid_t tid, bool write, std::uint32_t port, unsigned width, std::uint32_t value) {
    // Two bytes give 0xFFFF. Four are set apart because shifting a 32-bit value by 32 is
    // undefined.
    const std::uint32_t allOnes = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    std::uint32_t read = 0;
    std::string note;
    try {
        const auto p = static_cast<Port>(port);
        if (width == 1 && write) card_.writeByte(p, static_cast<std::uint8_t>(value));
        else if (width == 1) read = card_.readByte(p);
        else if (width == 2 && write) card_.writeWord(p, static_cast<std::uint16_t>(value));
        else if (width == 2) read = card_.readWord(p);
        else throw ECardMisuse("32 bits");
    } catch (const ECardMisuse&) {
        // Nothing answers there: the bus floats high.
        read = write ? 0 : allOnes;
        note = present_ ? " (hors de la table de la carte)" : "";
    }
    char text[64];
    // Pads the value to two hex digits a byte: 5 in a word prints as 0x0005.
    std::snprintf(text, sizeof text, "%c%u 0x%03x 0x%0*x", write ? 'W' : 'R', 8 * width, port,
                  static_cast<int>(2 * width), write ? value : read);
    log_.line(tid, text + note);
    return read;
}

}  // namespace vantrel::trap
