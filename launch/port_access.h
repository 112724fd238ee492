// The card's ports, opened before the application object and its threads
// exist: on the simulated card every capability is dropped at once; on the
// real card CAP_SYS_RAWIO opens the seven ports and then every capability
// is dropped, and a refusal is explained on standard error.
#pragma once

#include <cstdio>

#include "card/card_backend.h"
#include "card/hardware_ports.h"

namespace vantrel::launch {

void OpenCardPorts(const CardChoice& choice, HardwarePorts& hardware, std::FILE* diagnostics = stderr);

}  // namespace vantrel::launch
