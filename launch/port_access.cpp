#include "launch/port_access.h"

namespace vantrel::launch {

void OpenCardPorts(const CardChoice& choice, HardwarePorts& hardware, std::FILE* diagnostics) {
    // A privilege that could not be dropped is said, whatever the card.
    const std::string problem = TakePortsOrDropPrivileges(choice.simulation, hardware);
    if (!problem.empty()) std::fprintf(diagnostics, "%s\n", problem.c_str());
}

}  // namespace vantrel::launch
