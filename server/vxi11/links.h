// The links of every VXI-11 client, and the instrument's lock among them.
// Calls arrive on the thread of each client's connection; a link belongs to
// the connection that created it and ends with it. The lock is the VXI-11
// clients' only: raw socket clients do not see it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "server/vxi11/device_link.h"

namespace vantrel::server::vxi11 {

class Links {
public:
    using Log = std::function<void(const std::string&)>;
    Links(scpi::CardOutputs& outputs, scpi::Identity identity, std::size_t maxLinks, LinkLimits limits, Log log);
    ~Links();

    struct Created {
        int error = error::none;
        long id = 0;
    };
    // A link to "inst0" for the connection owner; lockDevice: it takes the
    // lock too, waiting at most lockTimeout for it.
    Created create(const void* owner, const std::string& peer, std::string_view device, bool lockDevice,
                   std::chrono::milliseconds lockTimeout);
    int destroy(long id);
    // The connection has closed: its links end, their lock goes.
    void destroyOwnedBy(const void* owner);
    // The server stops: every link's line stops, every read returns.
    void stopAll();
    std::shared_ptr<DeviceLink> find(long id);
    // May the link act now? Another link's lock refuses it, at once or,
    // with flag::waitLock, after lockTimeout.
    int access(long id, long flags, std::chrono::milliseconds lockTimeout);
    int lock(long id, long flags, std::chrono::milliseconds lockTimeout);
    int unlock(long id);
    std::size_t count();

private:
    struct Entry {
        std::shared_ptr<DeviceLink> link;
        const void* owner;
        std::string peer;
    };
    // With mutex_ held: waits for the lock to be free or id's.
    bool waitForLock(std::unique_lock<std::mutex>& lock, long id, long flags, std::chrono::milliseconds timeout);
    void end(std::unique_lock<std::mutex>& lock, long id);

    scpi::CardOutputs& outputs_;
    scpi::Identity identity_;
    const std::size_t maxLinks_;
    const LinkLimits limits_;
    Log log_;
    std::mutex mutex_;
    std::condition_variable lockChanged_;
    std::map<long, Entry> links_;
    long nextId_ = 0;
    long lockOwner_ = -1;
    bool stopping_ = false;
};

}  // namespace vantrel::server::vxi11
