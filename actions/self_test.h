// Loopback self-test of a card whose SA1 is wired to EA0 and SA2 to EA1
// (the simulated card is wired so): each output is driven to a few codes and
// read back on the ±10 V range.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vantrel {

inline constexpr std::array<std::uint16_t, 5> selfTestCodes{0x000, 0x400, 0x800, 0xC00, 0xFFF};
// Largest difference in counts between the code sent and N read back.
inline constexpr int selfTestTolerance = 2;

// Runs the test, writes a French table and verdict to out, and resets the
// outputs at the end whatever happened. refusedAdvice: the sentence that
// follows a refused port access, naming its cause as start-up found it.
// Returns the exit status: 0 when every reading is within the tolerance, 1
// otherwise.
int RunLoopbackSelfTest(std::FILE* out, char decimalSeparator, const std::string& refusedAdvice);

}  // namespace vantrel
