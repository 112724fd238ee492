// The card lock: two contenders never interleave the accesses of their
// operations; a card kept too long is reported busy; the lock file is made
// and opened safely. Lock files live in a temporary folder.
#include "card/card_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
        FileCardLock first(path), second(path);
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
    FileCardLock other(path), mine(path);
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

TEST_F(CardLockTest, AnExistingReadOnlyFileIsUsed) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0444);
    ASSERT_GE(fd, 0);
    close(fd);
    FileCardLock lock(path);
    EXPECT_NO_THROW(lock.acquire());
    lock.release();
}

TEST_F(CardLockTest, ASymbolicLinkOrAFifoInItsPlaceIsRefused) {
    const std::string target = (dir / "elsewhere").string();
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    FileCardLock throughLink(path);
    EXPECT_THROW(throughLink.acquire(), ECardLockFile);
    EXPECT_FALSE(std::filesystem::exists(target));

    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    FileCardLock onFifo(path);
    try {
        onFifo.acquire();
        FAIL() << "une file nommée devait être refusée";
    } catch (const ECardLockFile& failure) {
        EXPECT_NE(std::string(failure.what()).find("n'est pas un fichier ordinaire"), std::string::npos);
    }
}

TEST(CardLockPathTest, NamedAfterTheBasePort) {
    EXPECT_EQ(CardLockPath(), "/run/lock/vantrel-0x250.lock");
    EXPECT_EQ(CardLockPath(0x300), "/run/lock/vantrel-0x300.lock");
}

}  // namespace
}  // namespace vantrel
