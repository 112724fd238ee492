// Keeps the shared simulated card of $XDG_RUNTIME_DIR held, as a program
// stuck in the middle of an operation would: says "tenue" on standard
// output once it holds it, and gives it back when its standard input
// closes.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "card/shared_simulated_card.h"

int main() {
    try {
        vantrel::SharedSimulatedCard card(vantrel::CardFault::none, vantrel::SharedCardFolder());
        card.lockCard();
        std::printf("tenue\n");
        std::fflush(stdout);
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        card.unlockCard();
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
