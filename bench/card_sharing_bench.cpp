// Sharing the card, on both of its locks (the real card's lock file, the
// shared simulated card's lock in its mapping):
// - WaitBesideBackToBack: one operation's wait for the card while another
//   process takes it back to back (20 µs operations); p50 and p99 counters.
// - HolderAlone / HolderBesideStoppedWaiter / HolderBesideStaleMark: the
//   holder's lock and unlock, alone, with a waiter stopped in its wait,
//   and (lock file) with a waiting mark nobody waits behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "card/card_lock.h"
#include "card/shared_simulated_card.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Hold {
    virtual ~Hold() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

struct FileHold final : Hold {
    explicit FileHold(const std::string& folder) : lock_(folder + "/carte.lock") {}
    void lock() override { lock_.acquire(); }
    void unlock() override { lock_.release(); }
    vantrel::FileCardLock lock_;
};

struct SharedHold final : Hold {
    explicit SharedHold(const std::string& folder) : card_(vantrel::CardFault::none, folder) {}
    void lock() override { card_.lockCard(); }
    void unlock() override { card_.unlockCard(); }
    vantrel::SharedSimulatedCard card_;
};

std::unique_ptr<Hold> Make(int kind, const std::string& folder) {
    if (kind == 0) return std::make_unique<FileHold>(folder);
    return std::make_unique<SharedHold>(folder);
}

struct Folder {
    Folder() {
        char pattern[] = "/tmp/vantrel-bench-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

void Spin(std::chrono::microseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
    }
}

// A process taking the card back to back until killed.
pid_t BackToBack(int kind, const std::string& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto hold = Make(kind, folder);
        for (;;) {
            hold->lock();
            Spin(std::chrono::microseconds{20});
            hold->unlock();
        }
    }
    return pid;
}

// Waits until the process is in state (a letter of /proc/PID/stat).
void AwaitState(pid_t pid, char state) {
    for (int i = 0; i < 10000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(')');
        if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == state) return;
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
}

void End(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

void WaitBesideBackToBack(benchmark::State& state) {
    Folder folder;
    const int kind = static_cast<int>(state.range(0));
    auto mine = Make(kind, folder.path);
    const pid_t other = BackToBack(kind, folder.path);
    std::this_thread::sleep_for(std::chrono::milliseconds{50});
    std::vector<double> waits;
    for (auto _ : state) {
        const auto asked = Clock::now();
        mine->lock();
        const auto got = Clock::now();
        mine->unlock();
        waits.push_back(std::chrono::duration<double, std::micro>(got - asked).count());
        state.SetIterationTime(std::chrono::duration<double>(got - asked).count());
        std::this_thread::sleep_for(std::chrono::microseconds{200});  // single operations, apart
    }
    End(other);
    std::sort(waits.begin(), waits.end());
    state.counters["p50_us"] = waits[waits.size() / 2];
    state.counters["p99_us"] = waits[waits.size() * 99 / 100];
    state.counters["max_us"] = waits.back();
}
BENCHMARK(WaitBesideBackToBack)->ArgName("verrou_fichier0_carte1")->Arg(0)->Arg(1)->UseManualTime()->Iterations(2000);

// 0: alone; 1: beside a waiter stopped in its wait; 2: beside a stale mark.
void Holder(benchmark::State& state) {
    Folder folder;
    const int kind = static_cast<int>(state.range(0));
    const int beside = static_cast<int>(state.range(1));
    auto mine = Make(kind, folder.path);
    pid_t waiter = -1;
    int mark = -1;
    if (beside == 1) {
        mine->lock();
        waiter = ::fork();
        if (waiter == 0) {
            auto hold = Make(kind, folder.path);
            hold->lock();
            ::_exit(0);
        }
        AwaitState(waiter, 'S');
        ::kill(waiter, SIGSTOP);
        AwaitState(waiter, 'T');
        mine->unlock();
    } else if (beside == 2) {
        mine->lock();
        mine->unlock();
        mark = ::open((folder.path + "/carte.lock").c_str(), O_RDONLY | O_CLOEXEC);
        struct flock m {};
        m.l_type = F_RDLCK;
        m.l_whence = SEEK_SET;
        m.l_start = 1;
        m.l_len = 1;
        ::fcntl(mark, F_OFD_SETLK, &m);
    }
    for (auto _ : state) {
        mine->lock();
        mine->unlock();
    }
    if (waiter > 0) End(waiter);
    if (mark >= 0) ::close(mark);
}
BENCHMARK(Holder)
    ->ArgNames({"verrou_fichier0_carte1", "seul0_arrete1_marque2"})
    ->Args({0, 0})->Args({0, 1})->Args({0, 2})->Args({1, 0})->Args({1, 1});

}  // namespace
