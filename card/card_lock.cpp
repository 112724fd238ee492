#include "card/card_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <thread>

#include "card/deadline_wait.h"
#include "card/ports.h"

namespace vantrel {
namespace {

// flock() needs only a descriptor, so read access is enough: whoever created
// the file, every user can lock it. Written by nobody.
constexpr mode_t lockFileMode = 0644;
// How long a program about to take the card again pauses for one marked as
// waiting, and for how long marks are then passed by when the pause was in
// vain.
constexpr auto courtesy = std::chrono::microseconds{50};
constexpr auto marksPassedBy = std::chrono::milliseconds{100};
constexpr int vainPausesToPassBy = 8;
constexpr int openFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

}  // namespace

std::string CardLockPath(Port basePort) {
    char path[40];
    std::snprintf(path, sizeof path, "/run/lock/vantrel-0x%03x.lock", static_cast<unsigned>(basePort));
    return path;
}

FileCardLock::FileCardLock(std::string path, std::chrono::milliseconds wait)
    : path_(std::move(path)), wait_(wait) {}

FileCardLock::~FileCardLock() {
    if (fd_ >= 0) ::close(fd_);
}

void FileCardLock::open() {
    // An existing file is opened without O_CREAT, which a sticky directory
    // refuses for another user's file (fs.protected_regular). A new one is
    // created exclusively and given its mode whatever the umask.
    int error = 0;
    for (int attempt = 0; attempt < 3 && fd_ < 0; ++attempt) {
        int fd = ::open(path_.c_str(), openFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path_.c_str(), openFlags | O_CREAT | O_EXCL, lockFileMode);
            if (fd < 0 && errno == EEXIST) continue;  // another program made it meanwhile
            if (fd >= 0) ::fchmod(fd, lockFileMode);
        }
        error = errno;
        // A file that cannot be opened keeps the card from everyone: the
        // message says whose it is.
        if (fd < 0 && error == EACCES) {
            struct stat owner {};
            if (::stat(path_.c_str(), &owner) == 0) {
                char why[80];
                std::snprintf(why, sizeof why, " appartient à l'utilisateur %u (mode %04o) et ne peut pas être ouvert",
                              static_cast<unsigned>(owner.st_uid), static_cast<unsigned>(owner.st_mode & 07777));
                throw ECardBusy("son verrou " + path_ + why);
            }
        }
        if (fd < 0) break;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw ECardLockFile("Verrou de la carte inutilisable : " + path_ +
                                " n'est pas un fichier ordinaire");
        }
        fd_ = fd;
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    if (fd_ < 0) {
        throw ECardLockFile("Verrou de la carte inutilisable : " + path_ + " : " + std::strerror(error));
    }
}

// The descriptor locked is still the file at the path: not deleted, or
// deleted and made again, by someone meanwhile. The descriptor's file is
// the one opened: only the path is looked at again.
bool FileCardLock::stillAtPath() const {
    struct stat named {};
    return ::lstat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_;
}

// Waiting in line: a program that found the card taken says so with a
// shared lock on byte 1 of the file (an open file description lock, which
// flock() does not see), held while it sleeps in flock(). A program about to
// take the card again lets such a waiter go first instead of taking it back
// at once: one that operates back to back cannot starve another. The
// process's end drops the mark with its descriptor.
namespace {

struct flock WaitingMark(short type) {
    struct flock mark {};
    mark.l_type = type;
    mark.l_whence = SEEK_SET;
    mark.l_start = 1;
    mark.l_len = 1;
    return mark;
}

}  // namespace

bool FileCardLock::markWaiting(bool on) noexcept {
    struct flock mark = WaitingMark(on ? F_RDLCK : F_UNLCK);
    return ::fcntl(fd_, F_OFD_SETLK, &mark) == 0;
}

bool FileCardLock::othersWaiting() const noexcept {
    struct flock probe = WaitingMark(F_WRLCK);
    return ::fcntl(fd_, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// Pauses once, briefly, for a program marked as waiting to take the card:
// it was woken by this handle's last release, and needs a moment to run.
// A handle that comes back later than the pause would last has given it
// that moment already: the mark is only looked at (one system call) when
// it comes back sooner, as a program operating back to back does. When
// the card is still free after several pauses in a row, the mark is not a
// program about to take it (one stopped while it waited, or a mark held on
// purpose: the file is readable by everyone), and marks are passed by for a
// while: a mark costs at most a pause now and then, never one per
// operation.
bool FileCardLock::letWaitersGoFirst(std::chrono::steady_clock::time_point now) {
    if (now - releasedAt_ >= courtesy || now < marksPassedByUntil_ || !othersWaiting()) return false;
    std::this_thread::sleep_for(courtesy);
    return true;
}

// An operation's system calls on a card nobody else wants: flock(),
// lstat() of the path, and the flock() of release(); the waiting mark is
// looked at too when the handle comes back at once (letWaitersGoFirst).
void FileCardLock::acquire() {
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = now + wait_;
    if (!turns_.take(deadline)) throw ECardBusy();
    try {
        for (;;) {
            if (fd_ < 0) open();
            const bool paused = letWaitersGoFirst(now);
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                // Still free after pauses in a row: nobody behind the mark.
                vainPauses_ = paused ? vainPauses_ + 1 : 0;
                if (vainPauses_ >= vainPausesToPassBy) {
                    marksPassedByUntil_ = std::chrono::steady_clock::now() + marksPassedBy;
                    vainPauses_ = 0;
                }
            } else {
                if (errno != EWOULDBLOCK && errno != EINTR) {
                    throw ECardLockFile("Verrou de la carte inutilisable : " + path_ + " : " +
                                        std::strerror(errno));
                }
                // Taken: wait in line, marked, asleep until the holder lets
                // go or the deadline passes.
                const bool marked = markWaiting(true);
                const bool got = CallBefore(deadline, [&] { return ::flock(fd_, LOCK_EX); });
                const int error = errno;
                if (marked) markWaiting(false);
                if (!got && error == EWOULDBLOCK) throw ECardBusy();
                if (!got) {
                    throw ECardLockFile("Verrou de la carte inutilisable : " + path_ + " : " +
                                        std::strerror(error));
                }
            }
            if (stillAtPath()) return;
            ::close(fd_);  // drops the lock on the old file
            fd_ = -1;
            if (std::chrono::steady_clock::now() >= deadline) throw ECardBusy();
        }
    } catch (...) {
        turns_.pass();
        throw;
    }
}

void FileCardLock::release() noexcept {
    ::flock(fd_, LOCK_UN);
    releasedAt_ = std::chrono::steady_clock::now();
    turns_.pass();
}

CardLockHold::CardLockHold() : backend_(CurrentPortBackend()) { backend_.lockCard(); }

CardLockHold::~CardLockHold() { backend_.unlockCard(); }

}  // namespace vantrel
