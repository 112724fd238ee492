// The card lock: two contenders never interleave the accesses of their
// operations; a card kept too long is reported busy; the lock file is made
// and opened safely. Lock files live in a temporary folder.
#include "card/card_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "card/conversion_clock.h"
#include "card/converter.h"
#include "card/ports.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// A card that accepts only whole operations, one after the other: an access
// from another thread while an operation is under way, or out of its order,
// counts as a violation. Each access takes a little time, so that two
// unprotected contenders would meet. Each thread locks with its own handle,
// as separate programs do.
class OneOperationAtATime final : public PortBackend {
public:
    static thread_local FileCardLock* handle;

    std::atomic<int> violations{0};
    std::atomic<int> operations{0};

    void writeByte(Port port, std::uint8_t) override { step('W', 8, port); }
    std::uint8_t readByte(Port port) override { return static_cast<std::uint8_t>(step('R', 8, port)); }
    void writeWord(Port port, std::uint16_t) override { step('W', 16, port); }
    std::uint16_t readWord(Port port) override { return static_cast<std::uint16_t>(step('R', 16, port)); }
    void lockCard() override { handle->acquire(); }
    void unlockCard() noexcept override { handle->release(); }

private:
    enum class Next { idle, sendEnd, range, start, status, result };

    unsigned step(char direction, int width, Port port) {
        unsigned answer = 0;
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            const auto self = std::this_thread::get_id();
            if (next_ != Next::idle && owner_ != self) ++violations;
            owner_ = self;
            answer = advance(direction, width, port);
        }
        std::this_thread::sleep_for(20us);
        return answer;
    }

    unsigned advance(char d, int w, Port p) {
        const auto is = [&](char dd, int ww, Port pp) { return d == dd && w == ww && p == pp; };
        switch (next_) {
        case Next::idle:
            if (is('W', 16, portSA1) || is('W', 16, portSA2)) next_ = Next::sendEnd;
            else if (is('R', 16, portReset)) ++operations;
            else if (is('W', 8, portChannel)) next_ = Next::range;
            else ++violations;
            return 0;
        case Next::sendEnd: return expect(is('W', 8, portSendEnd), Next::idle);
        case Next::range: return expect(is('W', 8, portRange), Next::start);
        case Next::start:
            busyReads_ = 2;
            return expect(is('W', 16, portStart), Next::status);
        case Next::status:
            if (!is('R', 8, portStatus)) return expect(false, Next::idle);
            if (busyReads_-- > 0) return 1;
            next_ = Next::result;
            return 0;
        case Next::result: return expect(is('R', 16, portResult), Next::idle);
        }
        return 0;
    }

    unsigned expect(bool ok, Next then) {
        if (!ok) ++violations;
        next_ = then;
        if (then == Next::idle) ++operations;
        return 0;
    }

    std::mutex mutex_;
    Next next_ = Next::idle;
    std::optional<std::thread::id> owner_;
    int busyReads_ = 0;
};

thread_local FileCardLock* OneOperationAtATime::handle = nullptr;

class CardLockTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantrel-lock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = (dir / "vantrel-0x250.lock").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::string path;
};

TEST_F(CardLockTest, TwoContendersNeverInterleaveTheirOperations) {
    struct Case {
        const char* name;
        bool ownHandles;  // two programs; otherwise two threads of one program
    };
    for (const Case& c : {Case{"deux programmes", true}, Case{"deux fils d'un programme", false}}) {
        SCOPED_TRACE(c.name);
        OneOperationAtATime card;
        ScopedPortBackend use{card};
        // The conversions never time out: a thread held off the processor
        // past the conversion's deadline on a loaded machine would fail an
        // operation midway, which is not what this test is about.
        const ConversionClock previous = UseConversionClock([] { return std::chrono::steady_clock::time_point{}; });
        struct Restore {
            ConversionClock clock;
            ~Restore() { UseConversionClock(clock); }
        } restore{previous};
        // A wait far beyond a loaded machine's pauses: this is about
        // exclusion, not about giving up.
        FileCardLock first(path, 30s), second(path, 30s);
        constexpr int rounds = 60;
        std::atomic<int> failures{0};
        const auto contender = [&](FileCardLock* handle, std::uint16_t code) {
            OneOperationAtATime::handle = handle;
            try {
                for (int i = 0; i < rounds; ++i) {
                    SendOutput(1, code);
                    (void)AcquireInput(2, 0);
                    ResetOutputs();
                }
            } catch (const PanelFailure&) {
                ++failures;
            }
        };
        std::thread a(contender, &first, 0x100);
        std::thread b(contender, c.ownHandles ? &second : &first, 0x200);
        a.join();
        b.join();
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(card.violations, 0);
        EXPECT_EQ(card.operations, 2 * 3 * rounds);
    }
}

TEST_F(CardLockTest, ACardKeptBeyondTheBoundIsReportedBusyWithoutAnyAccess) {
    OneOperationAtATime card;
    ScopedPortBackend use{card};
    FileCardLock other(path), mine(path);
    other.acquire();
    OneOperationAtATime::handle = &mine;

    const auto started = std::chrono::steady_clock::now();
    try {
        SendOutput(1, 0x800);
        FAIL() << "la carte tenue par un autre devait être refusée";
    } catch (const ECardBusy& busy) {
        EXPECT_STREQ(busy.what(), "La carte est occupée par un autre programme");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, FileCardLock::patience);
    EXPECT_EQ(card.operations, 0);
    EXPECT_EQ(card.violations, 0);

    other.release();
    ResetOutputs();  // free again: taken at once
    EXPECT_EQ(card.operations, 1);
    OneOperationAtATime::handle = nullptr;
}

TEST_F(CardLockTest, AHolderThatLetsGoWithinTheBoundIsWaitedFor) {
    FileCardLock other(path), mine(path, 30s);  // far beyond a loaded machine's pauses
    other.acquire();
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        other.release();
    });
    EXPECT_NO_THROW(mine.acquire());
    releaser.join();
    mine.release();
}

TEST_F(CardLockTest, TheFileIsCreatedLockableByEveryUserWhateverTheUmask) {
    const mode_t old = umask(077);
    FileCardLock lock(path);
    lock.acquire();
    lock.release();
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// What may already be at the lock's path: a file made read-only is used;
// a symbolic link (never followed), a named pipe or a folder is refused.
TEST_F(CardLockTest, WhatIsAtThePath) {
    struct Case {
        const char* name;
        std::function<int(const char*)> make;  // 0 when made
        const char* refusal;                    // nullptr: usable
    };
    const std::string target = (dir / "ailleurs").string();
    const Case cases[] = {
        {"fichier en lecture seule",
         [](const char* p) {
             const int fd = open(p, O_CREAT | O_WRONLY, 0444);
             return fd < 0 ? -1 : close(fd);
         },
         nullptr},
        {"lien symbolique", [&](const char* p) { return symlink(target.c_str(), p); }, ""},
        {"file nommée", [](const char* p) { return mkfifo(p, 0666); }, "n'est pas un fichier ordinaire"},
        {"dossier", [](const char* p) { return mkdir(p, 0755); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        ASSERT_EQ(c.make(path.c_str()), 0);
        FileCardLock lock(path, 0ms);
        if (!c.refusal) {
            EXPECT_NO_THROW(lock.acquire());
            lock.release();
            continue;
        }
        try {
            lock.acquire();
            ADD_FAILURE() << "devait être refusé";
            lock.release();
        } catch (const ECardLockFile& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.refusal), std::string::npos) << failure.what();
        }
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// A program that kept its handle open must not lock a file that was
// deleted and made again: the other program holds the file at the path.
TEST_F(CardLockTest, AFileMadeAgainAtThePathIsTheOneLocked) {
    FileCardLock early(path, 200ms);
    early.acquire();
    early.release();
    ASSERT_EQ(unlink(path.c_str()), 0);
    FileCardLock late(path);
    late.acquire();
    EXPECT_THROW(early.acquire(), ECardBusy);
    late.release();
    EXPECT_NO_THROW(early.acquire());
    early.release();
}

// Another program: body runs in a child process, which ends when body
// returns. Returns the child once body called its ready(), or -1 when it
// ended without.
pid_t AnotherProgram(const std::function<void(const std::function<void()>& ready)>& body) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        body([&] { [[maybe_unused]] const ssize_t n = write(ready[1], "x", 1); });
        _exit(0);
    }
    close(ready[1]);
    char x;
    const bool told = child > 0 && read(ready[0], &x, 1) == 1;
    close(ready[0]);
    return told ? child : -1;
}

// Another process: its lock is seen after the wait, and its death by
// SIGKILL frees the card at once.
TEST_F(CardLockTest, AnotherProcessHoldsTheCardUntilItDies) {
    const pid_t holder = AnotherProgram([&](const auto& ready) {
        FileCardLock lock(path);
        lock.acquire();
        ready();
        for (;;) pause();
    });
    ASSERT_GT(holder, 0);

    FileCardLock mine(path, 300ms);
    const auto started = std::chrono::steady_clock::now();
    try {
        mine.acquire();
        ADD_FAILURE() << "la carte tenue par un autre processus devait être refusée";
        mine.release();
    } catch (const ECardBusy& busy) {
        EXPECT_STREQ(busy.what(), "La carte est occupée par un autre programme");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);

    kill(holder, SIGKILL);
    int status = 0;
    waitpid(holder, &status, 0);
    FileCardLock after(path, 0ms);  // no wait at all: free at once
    EXPECT_NO_THROW(after.acquire());
    after.release();
}

// One program taking the card back to back, for three times another's wait,
// does not starve that other's single operation.
TEST_F(CardLockTest, OperationsBackToBackDoNotStarveAnotherProgram) {
    constexpr auto wait = 1s;
    const pid_t busy = AnotherProgram([&](const auto& ready) {
        FileCardLock lock(path, 10s);
        const auto end = std::chrono::steady_clock::now() + 3 * wait;
        bool told = false;
        while (std::chrono::steady_clock::now() < end) {
            lock.acquire();
            if (!told) ready(), told = true;
            std::this_thread::sleep_for(200us);  // an operation
            lock.release();
        }
    });
    ASSERT_GT(busy, 0);
    FileCardLock mine(path, wait);
    EXPECT_NO_THROW(mine.acquire());
    mine.release();
    int status = 0;
    waitpid(busy, &status, 0);
}

// A file that another user made and kept to himself locks everyone out:
// the message names it and its owner.
TEST_F(CardLockTest, AFileInTheWayIsNamedInTheBusyMessage) {
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root reads every file: the test is another user then, or, where
        // root has no capability left to become one, a file of mode 0.
        const bool otherUser = geteuid() == 0 && setuid(65534) == 0;
        if (!otherUser && chmod(path.c_str(), 0) != 0) _exit(3);
        FileCardLock lock(path, 0ms);
        try {
            lock.acquire();
        } catch (const ECardBusy& busy) {
            const std::string what = busy.what();
            _exit(what.rfind("La carte est occupée : son verrou " + path + " appartient à l'utilisateur ", 0) == 0 ? 0 : 5);
        } catch (...) {
            _exit(6);
        }
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CardLockPathTest, NamedAfterTheBasePort) {
    EXPECT_EQ(CardLockPath(), "/run/lock/vantrel-0x250.lock");
    EXPECT_EQ(CardLockPath(0x300), "/run/lock/vantrel-0x300.lock");
}

}  // namespace
}  // namespace vantrel
