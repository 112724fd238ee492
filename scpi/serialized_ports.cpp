/*
 * Takes a turn, then the card's lock, and gives them back in reverse order.
 */
#include "scpi/serialized_ports.h"

namespace vantrel::scpi {

void SerializedPorts::lockCard() {
    turns_.take();
    try {
        inner_.lockCard();
    } catch (...) {
        // A failed lock must give its turn back, or later callers would wait for it.
        turns_.pass();
        throw;
    }
}

void SerializedPorts::unlockCard() noexcept {
    inner_.unlockCard();
    turns_.pass();
}

}  // namespace vantrel::scpi
