// The cost of the first NumberFromText and GeneralNumberText calls of a
// process: each measurement starts first_call_probe, a fresh process, and
// takes the time it reports for its first two conversions.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

// Runs the probe and returns the nanoseconds it printed.
double ProbeNanoseconds() {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char path[] = FIRST_CALL_PROBE;
    char* argv[] = {path, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || text.empty()) {
        throw std::runtime_error("first_call_probe failed");
    }
    return std::stod(text);
}

void FirstConversionsOfAProcess(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(ProbeNanoseconds() * 1e-9);
}
BENCHMARK(FirstConversionsOfAProcess)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
