#include "server/vxi11/links.h"

#include <vector>

namespace vantrel::server::vxi11 {

Links::Links(scpi::CardOutputs& outputs, scpi::Identity identity, std::size_t maxLinks, LinkLimits limits, Log log)
    : outputs_(outputs), identity_(std::move(identity)), maxLinks_(maxLinks), limits_(limits), log_(std::move(log)) {}

Links::~Links() {
    stopAll();
    std::unique_lock lock(mutex_);
    while (!links_.empty()) end(lock, links_.begin()->first);
}

Links::Created Links::create(const void* owner, const std::string& peer, std::string_view device, bool lockDevice,
                             std::chrono::milliseconds lockTimeout) {
    Created created;
    if (device != "inst0") {
        created.error = error::invalidAddress;
        return created;
    }
    std::unique_lock lock(mutex_);
    if (stopping_ || links_.size() >= maxLinks_) {
        log_("lien VXI-11 de " + peer + " refusé : " + std::to_string(maxLinks_) + " liens déjà");
        created.error = error::outOfResources;
        return created;
    }
    const long id = nextId_++;
    scpi::Identity identity = identity_;
    identity.onCardFailure = [log = log_, peer](const std::string& entry) { log(peer + " : " + entry); };
    identity.client = peer;
    links_.emplace(id, Entry{std::make_shared<DeviceLink>(id, outputs_, std::move(identity), limits_), owner, peer});
    log_("lien VXI-11 " + std::to_string(id) + " de " + peer + " ouvert (" + std::to_string(links_.size()) + "/" +
         std::to_string(maxLinks_) + ")");
    created.id = id;
    if (lockDevice) {
        if (!waitForLock(lock, id, flag::waitLock, lockTimeout)) {
            // No link without the lock it asked for.
            end(lock, id);
            return Created{error::lockedByAnother, 0};
        }
        lockOwner_ = id;
    }
    return created;
}

void Links::end(std::unique_lock<std::mutex>& lock, long id) {
    const auto found = links_.find(id);
    if (found == links_.end()) return;
    Entry entry = std::move(found->second);
    links_.erase(found);
    if (lockOwner_ == id) {
        lockOwner_ = -1;
        lockChanged_.notify_all();
    }
    log_("lien VXI-11 " + std::to_string(id) + " de " + entry.peer + " fermé");
    lock.unlock();
    entry.link->stop();
    lock.lock();
}

int Links::destroy(long id) {
    std::unique_lock lock(mutex_);
    if (!links_.contains(id)) return error::invalidLink;
    end(lock, id);
    return error::none;
}

void Links::destroyOwnedBy(const void* owner) {
    std::unique_lock lock(mutex_);
    std::vector<long> owned;
    for (const auto& [id, entry] : links_)
        if (entry.owner == owner) owned.push_back(id);
    for (const long id : owned) end(lock, id);
}

void Links::stopAll() {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const auto& [id, entry] : links_) entry.link->requestStop();
    lockChanged_.notify_all();
}

std::shared_ptr<DeviceLink> Links::find(long id) {
    const std::lock_guard lock(mutex_);
    const auto found = links_.find(id);
    return found == links_.end() ? nullptr : found->second.link;
}

bool Links::waitForLock(std::unique_lock<std::mutex>& lock, long id, long flags,
                        std::chrono::milliseconds timeout) {
    const auto mine = [&] { return stopping_ || lockOwner_ < 0 || lockOwner_ == id || !links_.contains(id); };
    if (mine()) return !stopping_ && links_.contains(id);
    if (!(flags & flag::waitLock)) return false;
    return lockChanged_.wait_for(lock, timeout, mine) && !stopping_ && links_.contains(id);
}

int Links::access(long id, long flags, std::chrono::milliseconds lockTimeout) {
    std::unique_lock lock(mutex_);
    if (!links_.contains(id)) return error::invalidLink;
    if (!waitForLock(lock, id, flags, lockTimeout)) return links_.contains(id) ? error::lockedByAnother : error::invalidLink;
    return error::none;
}

int Links::lock(long id, long flags, std::chrono::milliseconds lockTimeout) {
    std::unique_lock lock(mutex_);
    if (!links_.contains(id)) return error::invalidLink;
    if (!waitForLock(lock, id, flags, lockTimeout)) return links_.contains(id) ? error::lockedByAnother : error::invalidLink;
    lockOwner_ = id;
    return error::none;
}

int Links::unlock(long id) {
    const std::lock_guard lock(mutex_);
    if (!links_.contains(id)) return error::invalidLink;
    if (lockOwner_ != id) return error::noLockHeld;
    lockOwner_ = -1;
    lockChanged_.notify_all();
    return error::none;
}

std::size_t Links::count() {
    const std::lock_guard lock(mutex_);
    return links_.size();
}

}  // namespace vantrel::server::vxi11
