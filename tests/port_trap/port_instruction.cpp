/*
 * Decodes one port instruction from raw bytes, reading none past size and returning nullopt for
 * other or cut-off forms.
 */
#include "port_instruction.h"

namespace vantrel::trap {

std::optional<PortInstruction> DecodePortInstruction(const std::uint8_t* code, std::size_t size) {
    PortInstruction in;
    std::size_t at = 0;
    const bool operandSize = size > 0 && code[0] == 0x66;
    if (operandSize) ++at;
    if (at >= size) return std::nullopt;
    const std::uint8_t op = code[at++];
    // E8 to EB, between the two groups, are calls and jumps.
    if (op < 0xE4 || (op > 0xE7 && op < 0xEC) || op > 0xEF) return std::nullopt;
    const bool wide = (op & 0x01) != 0;
    if (operandSize && !wide) return std::nullopt;  // 66 before a byte form: not emitted
    // 66 E5 61 gives width 2, a read, port 0x61 and length 3.
    in.width = !wide ? 1 : operandSize ? 2 : 4;
    in.write = (op & 0x02) != 0;
    in.immediatePort = op < 0xEC;
    if (in.immediatePort) {
        if (at >= size) return std::nullopt;
        in.port = code[at++];
    }
    in.length = static_cast<unsigned>(at);
    return in;
}

}  // namespace vantrel::trap
