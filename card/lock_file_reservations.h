// The real card's output reservations, in the card's lock file (see
// card_lock.h), beside the flock() that holds the card.
//
// Output 1 (SA1) is byte 2 of the file, output 2 (SA2) byte 3 (byte 1 is
// the waiting mark). A reservation is a classic POSIX read lock (F_SETLK)
// on its byte, on a descriptor of its own kept open while any is held:
// F_GETLK names the process that holds it (an open file description lock
// would be reported with l_pid -1), and the kernel drops it with the
// process, SIGKILL included. Read locks, because the file is readable by
// every user but written by none; two read locks do not exclude each
// other, so a reservation is only taken, after a look, with the card held.
// The holder's name is its /proc/PID/comm. A classic lock goes with any
// descriptor of the file its process closes: the card's own handle
// (FileCardLock) closes its descriptor only at its end, or when the file
// at the path was replaced, whose reservations are then moot.
//
// Resets are counted in the file's first bytes, with the pid and name of
// the last program that made one, where the file can be written (made by
// the programs of one user, or given mode 0666); a lock file only root may
// write counts nothing, and a holder is then not told of another's reset.
#pragma once

#include <optional>
#include <string>

#include "card/port_backend.h"

namespace vantrel {

class LockFileReservations {
public:
    explicit LockFileReservations(std::string path) : path_(std::move(path)) {}
    ~LockFileReservations();
    LockFileReservations(const LockFileReservations&) = delete;
    LockFileReservations& operator=(const LockFileReservations&) = delete;

    // As PortBackend's, each with the card held.
    std::optional<PortBackend::Program> reserve(int output);
    void release(int output) noexcept;
    std::optional<PortBackend::Program> holder(int output);
    std::uint64_t resets();
    std::optional<PortBackend::Program> lastResetter();
    void noteReset();

private:
    bool open();

    std::string path_;
    int fd_ = -1;
    bool writable_ = false;
};

}  // namespace vantrel
