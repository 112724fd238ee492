// The guardian of the outputs (card/output_guardian.h) for the card a
// program runs on, started above the converter: the converter only calls
// its output hook (card/output_hook.h), which this sets to arm the guardian.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "card/card_backend.h"
#include "card/hardware_ports.h"
#include "card/output_guardian.h"

namespace vantrel {

// The guardian the card in use needs: on the real card when its ports are
// granted, and on the shared simulated card (opened once here, so that a
// card file that is refused stops the program before anything starts);
// none (nullptr) for a card that cannot be reached or that dies with the
// process. From then on every send arms it before its first write. A
// guardian that cannot be started is said on diagnostics, and the program
// goes on without one (nullptr). Throws ESharedCardRefused or ECardBusy for
// the shared simulated card.
std::unique_ptr<OutputGuardian> StartCardGuardian(const CardChoice& choice, HardwarePorts& hardware,
                                                  const std::string& program, char** argv = nullptr,
                                                  std::FILE* diagnostics = stderr);

}  // namespace vantrel
