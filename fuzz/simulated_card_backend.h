// The simulated card behind every session a fuzz target makes: installed
// once, shared as the server's sessions share the card.
#pragma once

#include "card/ports.h"
#include "card/simulated_card.h"
#include "scpi/serialized_ports.h"

namespace vantrel::fuzz {

inline void UseSimulatedCard() {
    static SimulatedCard card;
    static scpi::SerializedPorts serialized(card);
    static const bool used = (UsePortBackend(serialized), true);
    (void)used;
}

}  // namespace vantrel::fuzz
