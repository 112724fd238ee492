/*
 * Keeps each output's reservation as a one-byte POSIX lock, and a reset record at the start of the
 * same file, all through one descriptor. Every query, reservation or record update calls open(),
 * which opens the file on first use and then keeps it. reserve() relies on holder() to see other
 * processes, and noteReset() rewrites the record that resets() and lastResetter() read.
 */
#include "card/lock_file_reservations.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "card/card_lock.h"
#include "card/output_reservation.h"

namespace vantrel {
namespace {

// O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the open
// from waiting if the path is a FIFO.
constexpr int openFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// What the file's first bytes hold, where it can be written.
struct ResetRecord {
    // 8 + 4 + 20 bytes make 32 without padding. The lock bytes 2 and 3 fall inside this counter;
    // the locks are advisory, so they do not hold up reads or writes of it.
    std::uint64_t resets;
    std::int32_t pid;
    char name[20];
};

struct flock OutputByte(int output, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = output == 1 ? 2 : 3;
    range.l_len = 1;
    return range;
}

std::string CommandOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

LockFileReservations::~LockFileReservations() {
    if (fd_ >= 0) ::close(fd_);
}

bool LockFileReservations::open() {
    if (fd_ >= 0) return true;
    fd_ = ::open(path_.c_str(), O_RDWR | openFlags);
    writable_ = fd_ >= 0;
    // Read access is enough for F_RDLCK and F_GETLK, so reservations work here while noteReset()
    // does nothing.
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | openFlags);
    return fd_ >= 0;
}

std::optional<PortBackend::Program> LockFileReservations::holder(int output) {
    if (!open()) return std::nullopt;
    // Probes as a writer, because a read probe would not conflict with another's read lock.
    // F_GETLK leaves out this process's own locks.
    struct flock probe = OutputByte(output, F_WRLCK);
    if (::fcntl(fd_, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return std::nullopt;
    return PortBackend::Program{CommandOf(probe.l_pid), static_cast<long>(probe.l_pid)};
}

std::optional<PortBackend::Program> LockFileReservations::reserve(int output) {
    if (!open()) {
        throw ECardLockFile("Verrou de la carte inutilisable : " + path_ + " : " + std::strerror(errno));
    }
    if (std::optional<PortBackend::Program> other = holder(output)) return other;
    struct flock range = OutputByte(output, F_RDLCK);
    if (::fcntl(fd_, F_SETLK, &range) != 0) {
        throw ECardLockFile("Réservation de la sortie impossible : " + path_ + " : " + std::strerror(errno));
    }
    return std::nullopt;
}

void LockFileReservations::release(int output) noexcept {
    if (fd_ < 0) return;
    struct flock range = OutputByte(output, F_UNLCK);
    ::fcntl(fd_, F_SETLK, &range);
}

std::uint64_t LockFileReservations::resets() {
    ResetRecord record{};
    // A file shorter than 32 bytes, such as a new one, counts as no reset.
    if (!open() || ::pread(fd_, &record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) return 0;
    return record.resets;
}

std::optional<PortBackend::Program> LockFileReservations::lastResetter() {
    ResetRecord record{};
    if (!open() || ::pread(fd_, &record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) {
        return std::nullopt;
    }
    record.name[sizeof record.name - 1] = '\0';
    return PortBackend::Program{record.name, record.pid};
}

void LockFileReservations::noteReset() {
    if (!open() || !writable_) return;
    ResetRecord record{};
    // A short file starts again from zeros, so its first noted reset stores 1.
    if (::pread(fd_, &record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) record = {};
    const PortBackend::Program me = ThisProgram();
    ++record.resets;
    record.pid = static_cast<std::int32_t>(me.pid);
    std::memset(record.name, 0, sizeof record.name);
    // Keeps at most 19 bytes of the name; the cleared last byte ends it.
    std::strncpy(record.name, me.name.c_str(), sizeof record.name - 1);
    if (::pwrite(fd_, &record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) return;
}

}  // namespace vantrel
