// The commands the bridge takes: NCMD "Node Control/Rebirth" = true, and
// DCMD writes of SA1 and SA2 in volts (Double or Float), within the
// outputs' scale, −10 V to 9.995 V. A command is checked whole before
// anything is driven: one wrong metric refuses it all, with a French text
// saying why (an unknown metric, a value that is not volts or beyond the
// scale, an unreadable payload).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::mqtt {

struct OutputWrite {
    int output = 1;  // 1: SA1, 2: SA2
    std::uint16_t code = 0;
    double volts = 0.0;  // of the code
};

struct DeviceCommand {
    std::vector<OutputWrite> writes;  // in the order given
    std::string refusal;              // empty when the command is good
};

DeviceCommand ReadDeviceCommand(std::string_view payload);

struct NodeCommand {
    bool rebirth = false;
    std::string refusal;
};

NodeCommand ReadNodeCommand(std::string_view payload);

}  // namespace vantrel::mqtt
