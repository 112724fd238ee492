// The links of every VXI-11 client, and the instrument's lock among them.
// Calls arrive on the thread of each client's connection; a link belongs to
// the connection that created it, is seen by that connection only (another
// one's calls with its id get error 4, as for a link that does not exist)
// and ends with it. Link ids are drawn at random. The lock is the VXI-11
// clients' only: raw socket clients do not see it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "server/vxi11/activity.h"
#include "server/vxi11/device_link.h"

namespace vantrel::server::vxi11 {

class Links {
public:
    using Log = std::function<void(const std::string&)>;
    // A connection, by a number never given twice.
    using Owner = std::uint64_t;
    // The connection gave its links' place to a newcomer: it is to be
    // closed (called on the newcomer's thread).
    using Dismiss = std::function<void(Owner, const std::string& reason)>;
    // maxLinks in all; one connection holds at most half of them (one at
    // least).
    Links(scpi::CardOutputs& outputs, scpi::Identity identity, std::size_t maxLinks, LinkLimits limits, Log log,
          Dismiss dismiss = nullptr);
    ~Links();

    // The connection a call comes on.
    struct Caller {
        Owner owner = 0;
        std::string peer;  // "127.0.0.1:40000"
        std::string host;  // the peer's address bytes (4 for IPv4, mapped too; 16)
        std::shared_ptr<const Activity> activity;
    };
    struct Created {
        int error = error::none;
        long id = 0;
    };
    // A link to "inst0" for the caller; lockDevice: it takes the lock too,
    // waiting at most lockTimeout for it. When every link is taken, the
    // connection silent longest whose links have nothing going gives them
    // up, within a few seconds; else error 9.
    Created create(const Caller& caller, std::string_view device, bool lockDevice,
                   std::chrono::milliseconds lockTimeout);
    int destroy(long id, Owner owner);
    // The connection has closed: its links end, their lock goes.
    void destroyOwnedBy(Owner owner);
    // The server stops: every link's line stops, every read returns.
    void stopAll();
    // The owner's link, or nothing.
    std::shared_ptr<DeviceLink> find(long id, Owner owner);
    // For device_abort, which comes on another connection: the link when
    // the same address made it.
    std::shared_ptr<DeviceLink> findFrom(long id, const std::string& host);
    // May the owner's link act now? Another link's lock refuses it, at once
    // or, with flag::waitLock, after lockTimeout.
    int access(long id, Owner owner, long flags, std::chrono::milliseconds lockTimeout);
    int lock(long id, Owner owner, long flags, std::chrono::milliseconds lockTimeout);
    int unlock(long id, Owner owner);
    // None of the owner's links has anything going: no line to execute,
    // no answer to read, no acquisition or waveform, no lock held, no
    // service request awaited.
    bool idle(Owner owner);
    std::size_t count();
    std::size_t share() const { return share_; }

private:
    struct Entry {
        std::shared_ptr<DeviceLink> link;
        Caller owner;
    };
    bool owns(long id, Owner owner) const;
    bool idleLocked(Owner owner) const;
    // With mutex_ held: the links of the connection silent longest, when
    // idle, end for newcomer; false when none may go.
    bool makeRoom(std::unique_lock<std::mutex>& lock, const Caller& newcomer);
    // With mutex_ held: waits for the lock to be free or id's.
    bool waitForLock(std::unique_lock<std::mutex>& lock, long id, long flags, std::chrono::milliseconds timeout);
    void end(std::unique_lock<std::mutex>& lock, long id, const std::string& why = {});
    long freshId() const;

    scpi::CardOutputs& outputs_;
    scpi::Identity identity_;
    const std::size_t maxLinks_;
    const std::size_t share_;
    const LinkLimits limits_;
    Log log_;
    Dismiss dismiss_;
    std::mutex mutex_;
    std::condition_variable lockChanged_;  // the lock, or a link ended
    std::map<long, Entry> links_;
    long lockOwner_ = -1;
    bool stopping_ = false;
};

}  // namespace vantrel::server::vxi11
