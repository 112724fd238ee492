// What the shared simulated card of $XDG_RUNTIME_DIR holds, for the program
// checks: "resets=N SA1=V SA2=V" (the reset reads it has answered since its
// power-on, the outputs in volts).
#include <cstdio>
#include <exception>

#include "card/shared_simulated_card.h"

int main() {
    try {
        const vantrel::SharedSimulatedCard shared(vantrel::CardFault::none, vantrel::SharedCardFolder());
        const vantrel::SimulatedCard& card = shared.card();
        std::printf("resets=%u SA1=%g SA2=%g\n", card.resetCount(), card.outputVolts(1), card.outputVolts(2));
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
