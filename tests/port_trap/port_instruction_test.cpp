/*
 * Feeds short byte sequences to DecodePortInstruction and compares the result with a table,
 * covering both port forms, both directions, the three widths and sequences that must be refused.
 */
#include "port_instruction.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::trap {
namespace {

// One row of the table. For a refused sequence port is false, and the fields after it are not
// compared.
struct Case {
    std::vector<std::uint8_t> code;
    bool port;  // a port instruction
    bool write;
    unsigned width;
    bool immediate;
    std::uint8_t immediatePort;
    unsigned length;
};

TEST(PortInstruction, DecodesTheFormsOfSysIo) {
    const Case cases[] = {
        {{0xEC, 0x90}, true, false, 1, false, 0, 1},        // in al,dx
        {{0x66, 0xED, 0x90}, true, false, 2, false, 0, 2},  // in ax,dx
        {{0xED}, true, false, 4, false, 0, 1},              // in eax,dx
        {{0xEE}, true, true, 1, false, 0, 1},               // out dx,al
        {{0x66, 0xEF}, true, true, 2, false, 0, 2},         // out dx,ax
        {{0xEF}, true, true, 4, false, 0, 1},               // out dx,eax
        {{0xE4, 0x80}, true, false, 1, true, 0x80, 2},      // in al,0x80
        {{0x66, 0xE5, 0x61}, true, false, 2, true, 0x61, 3},
        {{0xE5, 0x61}, true, false, 4, true, 0x61, 2},
        {{0xE6, 0x70}, true, true, 1, true, 0x70, 2},
        {{0x66, 0xE7, 0x42}, true, true, 2, true, 0x42, 3},
        {{0xE4}, false, false, 0, false, 0, 0},              // its port cut off
        {{0x66, 0xEC}, false, false, 0, false, 0, 0},        // 66 before a byte form
        {{0x66, 0x66, 0xED}, false, false, 0, false, 0, 0},  // not emitted
        {{0xE8, 0x00}, false, false, 0, false, 0, 0},        // call
        {{0xEB, 0xFE}, false, false, 0, false, 0, 0},        // jmp
        {{0x0F, 0x0B}, false, false, 0, false, 0, 0},        // ud2
        {{0x6C}, false, false, 0, false, 0, 0},              // insb: not emitted
        {{0x66}, false, false, 0, false, 0, 0},
        {{}, false, false, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.code));
        const auto in = DecodePortInstruction(c.code.data(), c.code.size());
        // Ends the test at the first row where acceptance differs, since the fields could then not
        // be compared.
        ASSERT_EQ(in.has_value(), c.port);
        if (!in) continue;
        EXPECT_EQ(in->write, c.write);
        EXPECT_EQ(in->width, c.width);
        EXPECT_EQ(in->immediatePort, c.immediate);
        // Through DX the immediate port has no meaning, so it is compared only for E4 to E7.
        if (c.immediate) {
            EXPECT_EQ(in->port, c.immediatePort);
        }
        // Bytes after the instruction must not count: EC 90 has length 1, while 66 E5 61 takes
        // prefix, opcode and port, so 3.
        EXPECT_EQ(in->length, c.length);
    }
}

}  // namespace
}  // namespace vantrel::trap
