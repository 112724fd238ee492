// The backend the panel runs on, as chosen at start-up: the real ports or
// the simulated card (optionally in a fault mode), optionally traced.
#pragma once

#include <cstdio>
#include <memory>

#include "card/port_backend.h"
#include "card/simulated_card.h"
#include "card/trace_ports.h"

namespace vantrel {

struct CardChoice {
    bool simulation = false;            // the built-in simulated card
    CardFault fault = CardFault::none;  // its fault mode
    bool trace = false;                 // every port access written out
};

class CardBackend {
public:
    // hardware: the real card's ports, used without simulation. traceOut:
    // where the trace goes.
    CardBackend(const CardChoice& choice, PortBackend& hardware, std::FILE* traceOut);
    CardBackend(const CardBackend&) = delete;
    CardBackend& operator=(const CardBackend&) = delete;

    PortBackend& backend() const { return *backend_; }
    SimulatedCard* simulatedCard() const { return simulated_.get(); }

private:
    std::unique_ptr<SimulatedCard> simulated_;
    std::unique_ptr<TracePorts> trace_;
    PortBackend* backend_;
};

}  // namespace vantrel
