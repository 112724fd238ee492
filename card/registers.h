// Register map of the card: seven consecutive I/O ports, nine roles.
// Two addresses serve two roles each; the roles stay separate constants.
#pragma once

#include <cstdint>

namespace vantrel {

using Port = std::uint16_t;

inline constexpr Port portSA1 = 0x250;      // W16: value for output SA1
inline constexpr Port portSA2 = 0x252;      // W16: value for output SA2
inline constexpr Port portReset = 0x252;    // R16: read and discarded, resets both outputs
inline constexpr Port portSendEnd = 0x251;  // W8:  0 after every output value
inline constexpr Port portChannel = 0x253;  // W8:  input channel 0..7
inline constexpr Port portRange = 0x254;    // W8:  range index 0..4
inline constexpr Port portStatus = 0x255;   // R8:  bit 0 set while converting
inline constexpr Port portStart = 0x256;    // W16: 0 starts one conversion
inline constexpr Port portResult = 0x256;   // R16: result of the last conversion

// The window the card answers in; no other port is ever accessed. The ports
// asked of the kernel are one more (port_window.h): a word access at 0x256
// also covers 0x257.
inline constexpr Port cardFirstPort = 0x250;
inline constexpr Port cardLastPort = 0x256;
inline constexpr unsigned cardPortCount = cardLastPort - cardFirstPort + 1;

}  // namespace vantrel
