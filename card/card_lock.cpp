#include "card/card_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "card/ports.h"

namespace vantrel {
namespace {

// flock() needs only a descriptor, so read access is enough: whoever created
// the file, every user can lock it. Written by nobody.
constexpr mode_t lockFileMode = 0644;
constexpr auto retryPause = std::chrono::milliseconds{1};
constexpr int openFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

}  // namespace

std::string CardLockPath(Port basePort) {
    char path[40];
    std::snprintf(path, sizeof path, "/run/lock/vantrel-0x%03x.lock", static_cast<unsigned>(basePort));
    return path;
}

FileCardLock::FileCardLock(std::string path) : path_(std::move(path)) {}

FileCardLock::~FileCardLock() {
    if (fd_ >= 0) ::close(fd_);
}

void FileCardLock::open() {
    // An existing file is opened without O_CREAT, which a sticky directory
    // refuses for another user's file (fs.protected_regular). A new one is
    // created exclusively and given its mode whatever the umask.
    for (int attempt = 0; attempt < 3 && fd_ < 0; ++attempt) {
        int fd = ::open(path_.c_str(), openFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path_.c_str(), openFlags | O_CREAT | O_EXCL, lockFileMode);
            if (fd < 0 && errno == EEXIST) continue;  // another program made it meanwhile
            if (fd >= 0) ::fchmod(fd, lockFileMode);
        }
        if (fd < 0) break;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw ECardLockFile("Verrou de la carte inutilisable : " + path_ +
                                " n'est pas un fichier ordinaire");
        }
        fd_ = fd;
    }
    if (fd_ < 0) {
        throw ECardLockFile("Verrou de la carte inutilisable : " + path_ + " : " +
                            std::strerror(errno));
    }
}

bool FileCardLock::takeTurn(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(turns_);
    const std::uint64_t ticket = nextTicket_++;
    const auto mine = [&] {
        while (abandoned_.erase(serving_) != 0) ++serving_;
        return !held_ && serving_ == ticket;
    };
    if (!turnChanged_.wait_until(lock, deadline, mine)) {
        abandoned_.insert(ticket);
        turnChanged_.notify_all();
        return false;
    }
    held_ = true;
    return true;
}

void FileCardLock::passTurn() {
    {
        const std::lock_guard<std::mutex> lock(turns_);
        held_ = false;
        ++serving_;
    }
    turnChanged_.notify_all();
}

void FileCardLock::acquire() {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    if (!takeTurn(deadline)) throw ECardBusy();
    try {
        if (fd_ < 0) open();
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                throw ECardLockFile("Verrou de la carte inutilisable : " + path_ + " : " +
                                    std::strerror(errno));
            }
            if (std::chrono::steady_clock::now() >= deadline) throw ECardBusy();
            std::this_thread::sleep_for(retryPause);
        }
    } catch (...) {
        passTurn();
        throw;
    }
}

void FileCardLock::release() noexcept {
    ::flock(fd_, LOCK_UN);
    passTurn();
}

CardLockHold::CardLockHold() : backend_(CurrentPortBackend()) { backend_.lockCard(); }

CardLockHold::~CardLockHold() { backend_.unlockCard(); }

}  // namespace vantrel
