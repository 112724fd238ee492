// The backend the panel runs on, as chosen at start-up: the real ports or
// the simulated card (optionally in a fault mode), optionally traced.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "card/hardware_ports.h"
#include "card/port_backend.h"
#include "card/shared_simulated_card.h"
#include "card/simulated_card.h"
#include "card/trace_ports.h"

namespace vantrel {

struct CardChoice {
    bool simulation = false;            // the built-in simulated card
    CardFault fault = CardFault::none;  // its fault mode
    bool trace = false;                 // every port access written out
    // With simulation: the one simulated card of the user, shared with the
    // other programs (what --simulation gives), rather than a card private
    // to this process (a test's own deterministic card).
    bool sharedSimulation = false;
};

// What to do when an access is refused on the chosen card: the simulated
// card's refused mode says that it is simulated; the real ports say what
// start-up found (no kernel support, a locked-down kernel, the privilege).
std::string RefusedAccessAdvice(const CardChoice& choice, const HardwarePorts& hardware);

class CardBackend {
public:
    // hardware: the real card's ports, used without simulation. traceOut:
    // where the trace goes. Throws ESharedCardRefused (or ECardBusy) when
    // the shared simulated card cannot be opened.
    CardBackend(const CardChoice& choice, PortBackend& hardware, std::FILE* traceOut);
    CardBackend(const CardBackend&) = delete;
    CardBackend& operator=(const CardBackend&) = delete;

    PortBackend& backend() const { return *backend_; }
    // The simulated card in use, private or shared; nullptr on the real card.
    SimulatedCard* simulatedCard() const;

private:
    std::unique_ptr<SimulatedCard> simulated_;
    std::unique_ptr<SharedSimulatedCard> shared_;
    std::unique_ptr<TracePorts> trace_;
    PortBackend* backend_;
};

}  // namespace vantrel
