#include "launch/port_access.h"

namespace vantrel::launch {

void OpenCardPorts(const CardChoice& choice, HardwarePorts& hardware, std::FILE* diagnostics) {
    if (choice.simulation) {
        DropAllCapabilities();
    } else if (!hardware.acquire()) {
        std::fprintf(diagnostics, "%s\n", hardware.diagnostic().c_str());
    }
}

}  // namespace vantrel::launch
