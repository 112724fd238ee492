// Loaded with LD_PRELOAD into a program under the port trap: a second thread
// exists before the program's main runs, as if the program had started one
// before taking the card's ports. For the checks only: never installed.
#include <pthread.h>
#include <unistd.h>

namespace {

void* Sleep(void*) {
    for (;;) pause();
}

__attribute__((constructor)) void StartEarlyThread() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Sleep, nullptr) == 0) pthread_detach(thread);
}

}  // namespace
