// The threads of one process take a turn in the order they asked for it: a
// thread that asks again at once goes behind those already waiting, so none
// starves another. A thread may give up waiting at a deadline; its place is
// then skipped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

namespace vantrel {

class TurnQueue {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Returns once it is this thread's turn (true), or at the deadline,
    // when there is one, without it (false).
    bool take(std::optional<Deadline> deadline = std::nullopt);
    // The turn taken goes to the next thread in line.
    void pass() noexcept;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
    std::set<std::uint64_t> abandoned_;  // tickets of threads that gave up waiting
};

}  // namespace vantrel
