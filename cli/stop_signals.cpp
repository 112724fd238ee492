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
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace vantrel::cli
