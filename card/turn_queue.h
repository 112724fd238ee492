// The threads of one process take a turn in the order they asked for it: a
// thread that asks again goes behind those already waiting, so none starves
// another. A thread may give up waiting at a deadline; its place is then
// skipped.
//
// A thread that works back to back (`streakOperations` operations, each
// asked within `backToBack` of the last) gets a slice of time: it keeps the
// turn for the operations it asks for back to back until its slice
// (`slice`) is over, and only then lets the next in line go. Handing the
// turn over costs a wake-up of the next thread, some tens of microseconds
// on a busy machine; handed over at each operation of a few microseconds,
// two threads sampling back to back would each go many times slower than
// one alone. A thread that does a few operations and goes (a client's
// line) has no slice: the next in line goes at once. Those waiting behind
// a slice look every `look` whether its owner is still at work, and go
// when it is not. A waiter's longest wait is the slice, for each thread
// ahead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace vantrel {

class TurnQueue {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::microseconds slice{1000};
    static constexpr std::chrono::microseconds backToBack{20};
    static constexpr std::chrono::microseconds look{100};
    static constexpr int streakOperations = 16;

    // Returns once it is this thread's turn (true), or at the deadline,
    // when there is one, without it (false).
    bool take(std::optional<Deadline> deadline = std::nullopt);
    // The turn taken goes to the next thread in line, at once unless this
    // one has a slice that goes on.
    void pass() noexcept;

private:
    bool sliceGoesOn(std::chrono::steady_clock::time_point now) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;            // the ticket that goes next
    std::set<std::uint64_t> abandoned_;    // tickets of threads that gave up waiting
    std::thread::id owner_{};              // the thread served last
    std::chrono::steady_clock::time_point sliceEnd_{};
    std::chrono::steady_clock::time_point lastPass_{};
    int streak_ = 0;                       // its operations back to back
};

}  // namespace vantrel
