// The commands vantrel-mqtt takes from the broker, on arbitrary bytes: the
// first byte picks a device (DCMD) or node (NCMD) command, the rest is its
// payload as it would arrive. Whatever the bytes, reading ends; a command is
// either refused, with a reason and nothing to drive, or good, with one
// write per metric, each of SA1 or SA2, a code of the outputs' scale and
// its volts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "acquisition/sample.h"
#include "mqtt/commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        const vantrel::mqtt::DeviceCommand command = vantrel::mqtt::ReadDeviceCommand(payload);
        if (!command.refusal.empty() && !command.writes.empty()) std::abort();
        if (command.refusal.empty() && command.writes.empty()) std::abort();
        for (const vantrel::mqtt::OutputWrite& write : command.writes) {
            if (write.output != 1 && write.output != 2) std::abort();
            if (write.code > 0xFFF || write.volts != vantrel::OutputCodeVolts(write.code)) std::abort();
        }
    } else {
        const vantrel::mqtt::NodeCommand command = vantrel::mqtt::ReadNodeCommand(payload);
        if (command.rebirth && !command.refusal.empty()) std::abort();
    }
    return 0;
}
