#include "launch/port_access.h"

namespace vantrel::launch {

void OpenCardPorts(const CardChoice& choice, HardwarePorts& hardware, std::FILE* diagnostics) {
    // A privilege that could not be dropped is said, whatever the card.
    std::string problem;
    if (choice.simulation) {
        problem = RefusalText(PortRefusal::none, 0, DropAllCapabilities(), "");
    } else {
        hardware.acquire();
        problem = hardware.diagnostic();
    }
    if (!problem.empty()) std::fprintf(diagnostics, "%s\n", problem.c_str());
}

}  // namespace vantrel::launch
