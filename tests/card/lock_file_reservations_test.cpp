// The real card's output reservations, as byte-range locks of its lock file
// (no port is touched): another process's reservation is seen with its pid
// and name, refuses a second one, and goes with the process's SIGKILL; the
// resets are counted in the file, with who made the last.
#include "card/lock_file_reservations.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "card/card_lock.h"
#include "card/output_reservation.h"
#include "tests/support/temp_folder.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// A process named "vantrel-acq" that reserves an output of the lock file and
// waits to be killed; its pid once it holds it.
class Holder {
public:
    Holder(const std::string& path, int output) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::prctl(PR_SET_NAME, "vantrel-acq");
            LockFileReservations mine(path);
            const bool reserved = !mine.reserve(output);
            const char said = reserved ? 'y' : 'n';
            if (::write(ready[1], &said, 1) != 1) _exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char said = 0;
        EXPECT_EQ(::read(ready[0], &said, 1), 1);
        EXPECT_EQ(said, 'y') << "the holder could not reserve";
        ::close(ready[0]);
    }
    ~Holder() { kill(); }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

std::string MadeLockFile(const test::TempFolder& folder) {
    const std::string path = folder.path() + "/vantrel-0x250.lock";
    FileCardLock lock(path);  // makes it as the card's programs do
    lock.acquire();
    lock.release();
    return path;
}

TEST(LockFileReservationsTest, AnotherProcesssReservationIsNamedAndRefusesAnother) {
    const test::TempFolder folder;
    const std::string path = MadeLockFile(folder);
    Holder holder(path, 1);
    LockFileReservations mine(path);
    const std::optional<PortBackend::Program> seen = mine.holder(1);
    ASSERT_TRUE(seen) << "SA1's reservation by pid " << holder.pid() << " not seen";
    EXPECT_EQ(seen->pid, holder.pid());
    EXPECT_EQ(seen->name, "vantrel-acq");
    EXPECT_EQ(ProgramText(*seen), "vantrel-acq (pid " + std::to_string(holder.pid()) + ")");
    const std::optional<PortBackend::Program> refused = mine.reserve(1);
    ASSERT_TRUE(refused) << "SA1 reserved twice";
    EXPECT_EQ(refused->pid, holder.pid());
    // The other output is free, and this process's own reservation is not
    // another's.
    EXPECT_FALSE(mine.holder(2));
    EXPECT_FALSE(mine.reserve(2));
    EXPECT_FALSE(mine.holder(2));
    EXPECT_FALSE(LockFileReservations(path).holder(2));
}

TEST(LockFileReservationsTest, TheReservationGoesWithTheHoldersSigkill) {
    const test::TempFolder folder;
    const std::string path = MadeLockFile(folder);
    Holder holder(path, 2);
    LockFileReservations mine(path);
    ASSERT_TRUE(mine.holder(2));
    holder.kill();
    EXPECT_FALSE(mine.holder(2)) << "a killed program still holds SA2";
    EXPECT_FALSE(mine.reserve(2));
}

TEST(LockFileReservationsTest, ResetsAreCountedWithTheirMaker) {
    const test::TempFolder folder;
    const std::string path = MadeLockFile(folder);
    LockFileReservations one(path), other(path);
    EXPECT_EQ(other.resets(), 0u);
    one.noteReset();
    one.noteReset();
    EXPECT_EQ(other.resets(), 2u);
    const std::optional<PortBackend::Program> by = other.lastResetter();
    ASSERT_TRUE(by);
    EXPECT_EQ(by->pid, ::getpid());
    EXPECT_EQ(by->name, ThisProgram().name);
    // The card's lock is unchanged by what the file holds.
    FileCardLock lock(path, 0ms);
    EXPECT_NO_THROW(lock.acquire());
    lock.release();
}

}  // namespace
}  // namespace vantrel
