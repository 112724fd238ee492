// The port instructions <sys/io.h> emits, decoded from the bytes at RIP:
// IN and OUT through DX (EC, ED, EE, EF) or an 8-bit immediate port (E4 to
// E7), bytes or, after the 66 prefix, words; ED and EF alone are 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantrel::trap {

struct PortInstruction {
    bool write = false;          // OUT
    unsigned width = 1;          // bytes: 1, 2 or 4
    bool immediatePort = false;  // the port is port, not DX
    std::uint8_t port = 0;       // the immediate port
    unsigned length = 1;         // bytes of the instruction, for the next RIP
};

// nullopt: not one of those forms.
std::optional<PortInstruction> DecodePortInstruction(const std::uint8_t* code, std::size_t size);

}  // namespace vantrel::trap
