#include "cli/stop_signals.h"

#include <csignal>
#include <iterator>

namespace vantrel::cli {
namespace {

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
StopRequest* requested = nullptr;
volatile sig_atomic_t caught[std::size(stopSignals)] = {};

extern "C" void RequestStop(int) {
    if (requested) requested->request();
    // Any second signal of the three, the same or another, ends the program
    // at once (sigaction is async-signal-safe).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (std::size_t i = 0; i < std::size(stopSignals); ++i)
        if (caught[i]) sigaction(stopSignals[i], &fallback, nullptr);
}

}  // namespace

void StopOnSignals(StopRequest& stop) {
    requested = &stop;
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    // The three are held while the handler runs, so that a second one only
    // arrives once every handler is gone.
    for (int signal : stopSignals) sigaddset(&action.sa_mask, signal);
    // No SA_RESTART: a sleep or a blocked write returns at once, and the
    // run looks at the request.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(stopSignals); ++i) {
        // A signal ignored from the start (nohup, a background job) stays so.
        struct sigaction before {};
        if (sigaction(stopSignals[i], nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        caught[i] = 1;
        sigaction(stopSignals[i], &action, nullptr);
    }
}

}  // namespace vantrel::cli
