/*
 * Holds newcomers in arrival order until a place opens, their wait runs out or the server stops;
 * nothing here runs on a timer, so the wait is judged only when admit() is called.
 */
#include "server/admission.h"

namespace vantrel::server {

AdmissionQueue::Verdict AdmissionQueue::offer(asio::ip::tcp::socket& socket, const std::string& peer,
                                              const AddressBlock& address, const PeerFilter& allow,
                                              std::size_t most) {
    // Tested before the queue's bound, so an address outside allow gets that verdict even when the
    // queue is full.
    if (!allow.allows(address)) return Verdict::outsideAllow;
    if (waiting_.size() >= most) return Verdict::full;
    // In turn: it waits, a little, for a place.
    waiting_.push_back(Newcomer{std::move(socket), peer, Clock::now()});
    return Verdict::waits;
}

std::size_t AdmissionQueue::admit(const Places& places) {
    const auto now = Clock::now();
    // A newcomer gone while it waited takes no place.
    std::erase_if(waiting_, [](Newcomer& newcomer) { return LeftWhileWaiting(newcomer.socket.native_handle()); });
    while (!waiting_.empty()) {
        if (places.staying() >= places.most && !places.yieldTo(waiting_.front().peer)) break;
        Newcomer newcomer = std::move(waiting_.front());
        waiting_.pop_front();
        places.open(newcomer);
    }
    std::size_t refused = 0;
    // The front has waited longest, so the first one under newcomerWait ends the loop: of two at
    // 4.1 s and 3.9 s, one is refused.
    while (!waiting_.empty() && now - waiting_.front().since >= newcomerWait) {
        places.refuse(waiting_.front());
        waiting_.pop_front();
        ++refused;
    }
    return refused;
}

void AdmissionQueue::closeAll() {
    for (Newcomer& newcomer : waiting_) {
        std::error_code ignored;
        newcomer.socket.close(ignored);
    }
    waiting_.clear();
}

}  // namespace vantrel::server
