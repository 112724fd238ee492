/*
 * Bounds a blocking call with a timer created for each run and aimed at the calling thread.
 * CallBefore installs the handler once per process, arms the timer and loops on the call. It then
 * deletes the timer, drains its signal and restores the thread's mask, in that order.
 */
#include "card/deadline_wait.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace vantrel {
namespace {

// A real-time signal of the card layer's own.
int WakeSignal() { return SIGRTMAX - 2; }

extern "C" void Woken(int) {}

void InstallHandler() {
    struct sigaction action {};
    action.sa_handler = Woken;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the call returns EINTR
    ::sigaction(WakeSignal(), &action, nullptr);
}

timespec Since(std::chrono::steady_clock::duration d) {
    // 1.5 s gives 1500000000 ns, hence {1, 500000000}; the 5 ms interval gives {0, 5000000}.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

bool CallBefore(std::chrono::steady_clock::time_point deadline, const std::function<int()>& call) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandler);

    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event._sigev_un._tid = ::gettid();
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    itimerspec when{};
    // An it_value of zero would disarm the timer, so a deadline already past becomes 1 ns.
    when.it_value = left.count() > 0 ? Since(left) : timespec{0, 1};
    when.it_interval = Since(std::chrono::milliseconds{5});  // a wake-up lost in a race comes again

    sigset_t wake, before;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &before);
    ::timer_settime(timer, 0, &when, nullptr);

    bool done = false;
    int error = 0;
    for (;;) {
        if (call() == 0) {
            done = true;
            break;
        }
        error = errno;
        if (error != EINTR) break;
        // EINTR before the deadline came from some other signal, and the call is simply made
        // again.
        if (std::chrono::steady_clock::now() >= deadline) {
            error = EWOULDBLOCK;
            break;
        }
    }
    ::timer_delete(timer);
    // A signal sent before the timer was deleted is taken here.
    ::pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    // A zero timeout polls: each pass removes one pending signal, and -1 ends the loop once none
    // is left.
    const timespec none{0, 0};
    while (::sigtimedwait(&wake, nullptr, &none) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!done) errno = error;
    return done;
}

}  // namespace vantrel
