// Two programs on one card, for both of the card's locks (the real card's
// lock file, the shared simulated card's lock in its mapping): both make
// progress at full speed, and neither a waiter stopped in its wait nor a
// mark left by another process slows the holder. Every contender is a
// process of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "card/card_lock.h"
#include "card/converter.h"
#include "card/ports.h"
#include "card/shared_simulated_card.h"
#include "support/temp_folder.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One program's hold on the card.
class Hold {
public:
    virtual ~Hold() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class FileHold final : public Hold {
public:
    FileHold(const std::string& folder, std::chrono::milliseconds wait) : lock_(folder + "/carte.lock", wait) {}
    void lock() override { lock_.acquire(); }
    void unlock() override { lock_.release(); }

private:
    FileCardLock lock_;
};

class SharedCardHold final : public Hold {
public:
    SharedCardHold(const std::string& folder, std::chrono::milliseconds wait)
        : card_(CardFault::none, folder, wait) {}
    void lock() override { card_.lockCard(); }
    void unlock() override { card_.unlockCard(); }

private:
    SharedSimulatedCard card_;
};

struct LockKind {
    const char* name;
    std::function<std::unique_ptr<Hold>(const std::string& folder, std::chrono::milliseconds wait)> make;
};

// The state letter of /proc/PID/stat: 'S' asleep, 'T' stopped.
char StateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

bool WaitForState(pid_t pid, char state) {
    const auto deadline = Clock::now() + 10s;
    while (StateOf(pid) != state) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs body in a child process, which writes what it returns to `out`.
pid_t Child(int out, const std::function<long()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        long result = -1;
        try {
            result = body();
        } catch (...) {
        }
        (void)!::write(out, &result, sizeof result);
        ::_exit(0);
    }
    return pid;
}

class CardSharingTest : public testing::TestWithParam<LockKind> {
protected:
    std::unique_ptr<Hold> make(std::chrono::milliseconds wait = 1s) { return GetParam().make(folder.path(), wait); }
    test::TempFolder folder;
};

TEST_P(CardSharingTest, TwoProgramsAtFullSpeedBothMakeProgress) {
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    make().reset();  // the card made before either starts
    const auto until = Clock::now() + 1s;
    const auto program = [&] {
        auto hold = make(10s);
        long operations = 0;
        while (Clock::now() < until) {
            hold->lock();
            const auto busy = Clock::now() + 20us;  // an operation
            while (Clock::now() < busy) {
            }
            hold->unlock();
            ++operations;
        }
        return operations;
    };
    const pid_t first = Child(results[1], program);
    const pid_t second = Child(results[1], program);
    long done[2] = {0, 0};
    ASSERT_EQ(::read(results[0], &done[0], sizeof(long)), static_cast<ssize_t>(sizeof(long)));
    ASSERT_EQ(::read(results[0], &done[1], sizeof(long)), static_cast<ssize_t>(sizeof(long)));
    ::waitpid(first, nullptr, 0);
    ::waitpid(second, nullptr, 0);
    // Each had the card for a fair share of the second: a thousand
    // operations at least, where waiting by polling every millisecond
    // allows fewer.
    for (const long d : done) EXPECT_GE(d, 1000) << done[0] << " / " << done[1];
    EXPECT_GE(std::min(done[0], done[1]) * 4, std::max(done[0], done[1])) << done[0] << " / " << done[1];
}

TEST_P(CardSharingTest, AWaiterStoppedInItsWaitDoesNotSlowTheHolder) {
    auto mine = make();
    mine->lock();
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    const pid_t waiter = Child(results[1], [&] {
        auto hold = make(60s);
        hold->lock();
        hold->unlock();
        return 0L;
    });
    ASSERT_TRUE(WaitForState(waiter, 'S'));
    ASSERT_EQ(::kill(waiter, SIGSTOP), 0);
    ASSERT_TRUE(WaitForState(waiter, 'T'));
    mine->unlock();
    // Two thousand operations, each with the whole wait: a waiter handed
    // the card while stopped, or a pause per operation, fails them.
    const auto started = Clock::now();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_NO_THROW(mine->lock()) << "opération " << i;
        mine->unlock();
    }
    EXPECT_LT(Clock::now() - started, 1s);
    ::kill(waiter, SIGKILL);
    ::waitpid(waiter, nullptr, 0);
}

TEST_P(CardSharingTest, AProgramThatDiesHoldingTheCardFreesIt) {
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    const pid_t holder = Child(results[1], [&] {
        auto hold = make();
        hold->lock();
        ::_exit(0);  // no unlock, no destructor
        return 0L;
    });
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    auto after = make(0ms);
    EXPECT_NO_THROW(after->lock());
    after->unlock();
}

INSTANTIATE_TEST_SUITE_P(
    Locks, CardSharingTest,
    testing::Values(LockKind{"fichier_de_verrou",
                             [](const std::string& f, std::chrono::milliseconds w) {
                                 return std::unique_ptr<Hold>(std::make_unique<FileHold>(f, w));
                             }},
                    LockKind{"carte_simulee_partagee",
                             [](const std::string& f, std::chrono::milliseconds w) {
                                 return std::unique_ptr<Hold>(std::make_unique<SharedCardHold>(f, w));
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

// A read lock on the waiting mark's byte, held by a process that is not
// waiting (stopped, or on purpose: the real card's lock file can be read by
// everyone), costs the holder at most one short wait now and then.
TEST(FileCardLockMarkTest, AMarkNobodyWaitsBehindDoesNotSlowTheHolder) {
    test::TempFolder folder;
    const std::string path = folder.path() + "/carte.lock";
    FileCardLock mine(path);
    mine.acquire();
    mine.release();
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock mark {};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = 1;
    mark.l_len = 1;
    ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &mark), 0);
    const auto started = Clock::now();
    for (int i = 0; i < 2000; ++i) {
        mine.acquire();
        mine.release();
    }
    EXPECT_LT(Clock::now() - started, 1s);
    ::close(other);
}

}  // namespace
}  // namespace vantrel
