// The threads of one process take a turn in the order they asked for it: a
// thread that asks again goes behind those already waiting, so none starves
// another. A thread may give up waiting at a deadline; its place is then
// skipped.
//
// A turn is a slice of time, not one operation: the thread served keeps
// the turn for the operations it asks for back to back within its slice
// (`slice`), and only then lets the next in line go. Handing the turn over
// costs a wake-up of the next thread, some tens of microseconds on a busy
// machine; handed over at each operation of a few microseconds, two
// threads sampling back to back would each go many times slower than one
// alone. The waiter's longest wait is the slice, for each thread ahead.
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

    // Returns once it is this thread's turn (true), or at the deadline,
    // when there is one, without it (false).
    bool take(std::optional<Deadline> deadline = std::nullopt);
    // The turn taken goes to the next thread in line, at once when the
    // slice of this one is over.
    void pass() noexcept;

private:
    bool sliceGoesOn(std::chrono::steady_clock::time_point now) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;            // the ticket that goes next
    std::set<std::uint64_t> abandoned_;    // tickets of threads that gave up waiting
    std::thread::id sliceOwner_{};         // the thread whose slice runs
    std::chrono::steady_clock::time_point sliceEnd_{};
};

}  // namespace vantrel
