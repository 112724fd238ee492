// port_trap [--no-card] [--kernel=normal|no-ioperm|lockdown] [--log FILE] PROGRAM ARGS...
// Runs PROGRAM as if the kernel had ioperm and the machine had the card
// (see tracer.h); exits with its status. For tests only: never installed.
#include <cstdio>
#include <cstring>
#include <string>

#include "self_test.h"
#include "tracer.h"

int main(int argc, char** argv) {
    using namespace vantrel::trap;
    // Taken before the options and the self-test: RunSelfTest starts this same program with that
    // flag, which the loop below would reject as unknown.
    if (argc == 2 && std::strcmp(argv[1], "--self-test-child") == 0) return SelfTestChild();
    TrapOptions options;
    std::FILE* logFile = nullptr;
    int at = 1;
    // Stops at the first argument without a leading --, so the options of PROGRAM are left to it;
    // a bare -- ends the list and is skipped.
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        const std::string option = argv[at];
        if (option == "--") {
            ++at;
            break;
        }
        if (option == "--no-card") options.card = false;
        else if (option == "--kernel=normal") options.mode = KernelMode::normal;
        else if (option == "--kernel=no-ioperm") options.mode = KernelMode::noIoperm;
        else if (option == "--kernel=lockdown") options.mode = KernelMode::lockdown;
        else if (option == "--log" && at + 1 < argc) {
            // Reached only when an argument follows --log; as the last argument, --log is reported
            // as an unknown option.
            logFile = std::fopen(argv[++at], "w");
            if (!logFile) {
                std::perror(argv[at]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "port_trap : option inconnue : %s\n", option.c_str());
            return 2;
        }
    }
    if (at >= argc) {
        std::fprintf(stderr, "Utilisation : port_trap [--no-card] [--kernel=normal|no-ioperm|lockdown] "
                             "[--log FICHIER] PROGRAMME ARGUMENTS...\n");
        return 2;
    }
    // PROGRAM starts only after the self-test passes; otherwise the status is 77 where ptrace or
    // seccomp is refused, or 1 for a failed self-test.
    if (const int selfTest = RunSelfTest("/proc/self/exe"); selfTest != 0) return selfTest;
    TrapLog log(logFile);
    return RunTraced(argv + at, options, log);
}
