#include "cli/stop_signals.h"

#include <csignal>

namespace vantrel::cli {
namespace {

StopRequest* requested = nullptr;

extern "C" void RequestStop(int) {
    if (requested) requested->request();
}

}  // namespace

void StopOnSignals(StopRequest& stop) {
    requested = &stop;
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleep or a blocked write returns at once, and the
    // run looks at the request. The handler stays for one signal only.
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start (nohup, a background job) stays so.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace vantrel::cli
