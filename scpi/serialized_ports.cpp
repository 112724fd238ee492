#include "scpi/serialized_ports.h"

namespace vantrel::scpi {

void SerializedPorts::lockCard() {
    {
        std::unique_lock lock(turns_);
        const std::uint64_t ticket = nextTicket_++;
        turnChanged_.wait(lock, [&] { return serving_ == ticket; });
    }
    try {
        inner_.lockCard();
    } catch (...) {
        passTurn();
        throw;
    }
}

void SerializedPorts::unlockCard() noexcept {
    inner_.unlockCard();
    passTurn();
}

void SerializedPorts::passTurn() noexcept {
    {
        const std::lock_guard lock(turns_);
        ++serving_;
    }
    turnChanged_.notify_all();
}

}  // namespace vantrel::scpi
