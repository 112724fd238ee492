// When every place is taken, raw socket and VXI-11 alike: a newcomer waits
// a little, and the connection silent longest with nothing running gives it
// its place. Silent enough is three seconds, so that a newcomer waits less
// than the five seconds pyvisa-py gives its create_link; a newcomer that no
// place reaches within four seconds is refused.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "server/peer_filter.h"

namespace vantrel::server {

inline constexpr std::chrono::seconds silentEnough{3};
inline constexpr std::chrono::seconds newcomerWait{4};
// How often a waiting newcomer looks for a place.
inline constexpr std::chrono::milliseconds admissionSlice{200};

// The reason said when a connection gives its place: "silencieuse depuis
// 4 s, sa place va à 127.0.0.1:40002".
inline std::string YieldReason(std::chrono::steady_clock::duration silent, const std::string& newcomer) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
    return "silencieuse depuis " + std::to_string(seconds) + " s, sa place va à " + newcomer;
}

// A newcomer gone while it waited: reset, or ended with nothing sent (one
// that sent its lines and ended its input still wants their answers).
inline bool LeftWhileWaiting(int fd) {
    pollfd state{fd, POLLRDHUP, 0};
    if (::poll(&state, 1, 0) <= 0) return false;
    if (state.revents & (POLLHUP | POLLERR)) return true;
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Of candidates, the one silent longest and at least silentEnough; silentFor
// gives nothing for one that is not idle.
template <class Range, class SilentFor>
auto SilentLongest(Range& candidates, SilentFor silentFor) {
    auto chosen = candidates.end();
    std::chrono::steady_clock::duration longest{};
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
        const std::optional<std::chrono::steady_clock::duration> silent = silentFor(*it);
        if (!silent || *silent < silentEnough) continue;
        if (chosen == candidates.end() || *silent > longest) {
            chosen = it;
            longest = *silent;
        }
    }
    return std::pair{chosen, longest};
}

// The newcomers of one port, raw socket or VXI-11, in the order they came:
// each is checked against --allow and the queue's bound, then waits for a
// place.
class AdmissionQueue {
public:
    using Clock = std::chrono::steady_clock;
    struct Newcomer {
        asio::ip::tcp::socket socket;
        std::string peer;
        Clock::time_point since;
    };
    enum class Verdict { waits, outsideAllow, full };
    // The check every newcomer passes: address within allow, fewer than
    // most already waiting. The socket is taken when it waits, left to the
    // caller to refuse otherwise.
    Verdict offer(asio::ip::tcp::socket& socket, const std::string& peer, const AddressBlock& address,
                  const PeerFilter& allow, std::size_t most);

    struct Places {
        std::size_t most;
        std::function<std::size_t()> staying;
        // The connection silent longest with nothing going gives its place
        // to newcomer; false when none may.
        std::function<bool(const std::string& newcomer)> yieldTo;
        std::function<void(Newcomer&)> open;
        // It waited newcomerWait with no place.
        std::function<void(Newcomer&)> refuse;
    };
    // Those gone while they waited go; the others get the places free or
    // given up, in turn; those waiting too long are refused. How many were.
    std::size_t admit(const Places& places);
    bool empty() const { return waiting_.empty(); }
    // Every newcomer closed (the server stops).
    void closeAll();

private:
    std::deque<Newcomer> waiting_;
};

}  // namespace vantrel::server
