/*
 * Picks the backend once, at construction: backend_ starts on the hardware ports, moves to a
 * simulated card if one is chosen, and last to a tracer wrapped around either.
 */
#include "card/card_backend.h"

namespace vantrel {

CardBackend::CardBackend(const CardChoice& choice, PortBackend& hardware, std::FILE* traceOut)
    : backend_(&hardware) {
    if (choice.simulation && choice.sharedSimulation) {
        shared_ = std::make_unique<SharedSimulatedCard>(choice.fault);
        backend_ = shared_.get();
    } else if (choice.simulation) {
        simulated_ = std::make_unique<SimulatedCard>(choice.fault);
        backend_ = simulated_.get();
    }
    // Comes last because the tracer forwards to whatever backend_ designates at this point.
    if (choice.trace) {
        trace_ = std::make_unique<TracePorts>(*backend_, traceOut);
        backend_ = trace_.get();
    }
}

SimulatedCard* CardBackend::simulatedCard() const {
    return shared_ ? &shared_->card() : simulated_.get();
}

std::string RefusedAccessAdvice(const CardChoice& choice, const HardwarePorts& hardware) {
    if (choice.simulation) {
        return "Accès aux ports de la carte refusé : c'est la panne simulée (--fault=refused).";
    }
    return hardware.advice();
}

}  // namespace vantrel
