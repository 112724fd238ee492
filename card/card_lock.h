// Exclusive use of the card by one program at a time, for the whole of each
// converter operation.
//
// On the real card the lock is an advisory flock() on a file named after the
// card's base port, shared by every program that drives the card; each
// FileCardLock is one handle on it. A handle also excludes the other threads
// of its own process, so one backend may be used from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "card/failures.h"
#include "card/port_backend.h"
#include "card/registers.h"
#include "card/turn_queue.h"

namespace vantrel {

// Another program kept the card for longer than a handle waits.
class ECardBusy : public PanelFailure {
public:
    ECardBusy() : PanelFailure("La carte est occupée par un autre programme") {}
    // The lock file is in the way: it exists but cannot be opened (another
    // user made it and kept it to himself).
    explicit ECardBusy(const std::string& why) : PanelFailure("La carte est occupée : " + why) {}
};

// The lock file could not be opened: no operation may run unprotected.
class ECardLockFile : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

// "/run/lock/vantrel-0x250.lock" for the card at 0x250.
std::string CardLockPath(Port basePort = cardFirstPort);

class FileCardLock {
public:
    // How long acquire() waits for the other holder before giving up,
    // unless told otherwise.
    static constexpr std::chrono::milliseconds patience{1000};

    // Nothing is opened yet: the file is opened, and created when absent,
    // on the first acquire().
    explicit FileCardLock(std::string path, std::chrono::milliseconds wait = patience);
    ~FileCardLock();
    FileCardLock(const FileCardLock&) = delete;
    FileCardLock& operator=(const FileCardLock&) = delete;

    // Sleeps until the card is free, at most the handle's wait. Throws ECardBusy when it
    // stays taken or its file cannot be opened, ECardLockFile when the file
    // cannot be used. The lock taken is the one on the file now at the path:
    // a file deleted and made again meanwhile is opened again.
    void acquire();
    void release() noexcept;

    const std::string& path() const { return path_; }

private:
    void open();
    bool stillAtPath() const;
    bool markWaiting(bool on) noexcept;
    bool othersWaiting() const noexcept;
    bool letWaitersGoFirst(std::chrono::steady_clock::time_point now);

    std::string path_;
    std::chrono::milliseconds wait_;
    int fd_ = -1;
    // The file opened, to tell whether it is still the one at the path.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::chrono::steady_clock::time_point releasedAt_{};
    std::chrono::steady_clock::time_point marksPassedByUntil_{};
    int vainPauses_ = 0;
    // The process's own threads take the handle one at a time, in the order
    // they asked (a thread sampling back to back cannot starve another).
    TurnQueue turns_;
};

// Holds the current port backend's card lock for a scope (see
// PortBackend::lockCard).
class CardLockHold {
public:
    CardLockHold();
    ~CardLockHold();
    CardLockHold(const CardLockHold&) = delete;
    CardLockHold& operator=(const CardLockHold&) = delete;

private:
    PortBackend& backend_;
};

}  // namespace vantrel
