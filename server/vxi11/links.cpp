/*
 * Keeps the map of open links and passes the instrument's lock among them, under one mutex.
 * Lookups hand out shared pointers, so a call under way keeps its link alive after the link has
 * left the map. lockOwner_ is the holder's id, or -1 when the lock is free; lockChanged_ wakes
 * those waiting for the lock and those waiting for a place. The methods given a unique_lock may
 * release it on the way, so what was checked before them may no longer hold after.
 */
#include "server/vxi11/links.h"

#include <sys/random.h>

#include <algorithm>
#include <vector>

#include "server/admission.h"

namespace vantrel::server::vxi11 {

namespace {
constexpr long largestId = 0x7fffffff;  // Device_Link is a signed 32-bit word
}

Links::Links(scpi::CardOutputs& outputs, scpi::Identity identity, std::size_t maxLinks, LinkLimits limits, Log log,
             Dismiss dismiss)
    : outputs_(outputs), identity_(std::move(identity)), maxLinks_(maxLinks),
      share_(std::max<std::size_t>(1, maxLinks / 2)), limits_(limits), log_(std::move(log)),
      dismiss_(std::move(dismiss)) {}

Links::~Links() {
    stopAll();
    std::unique_lock lock(mutex_);
    while (!links_.empty()) end(lock, links_.begin()->first);
}

// Random, non-zero, not in use: another connection's id is not guessed from
// one's own (though only its connection may use it anyway).
long Links::freshId() const {
    for (;;) {
        std::uint32_t bits = 0;
        if (::getrandom(&bits, sizeof bits, 0) != sizeof bits) continue;
        // The mask keeps the sign bit clear, so no id collides with the -1 that marks a free lock.
        const long id = static_cast<long>(bits & largestId);
        if (id != 0 && !links_.contains(id)) return id;
    }
}

bool Links::owns(long id, Owner owner) const {
    const auto found = links_.find(id);
    return found != links_.end() && found->second.owner.owner == owner;
}

bool Links::idleLocked(Owner owner) const {
    for (const auto& [id, entry] : links_)
        if (entry.owner.owner == owner && (id == lockOwner_ || !entry.link->idle())) return false;
    return true;
}

bool Links::idle(Owner owner) {
    const std::lock_guard lock(mutex_);
    return idleLocked(owner);
}

bool Links::makeRoom(std::unique_lock<std::mutex>& lock, const Caller& newcomer) {
    // The connections holding links, each once.
    std::map<Owner, std::shared_ptr<const Activity>> holders;
    for (const auto& [id, entry] : links_)
        if (entry.owner.owner != newcomer.owner && entry.owner.activity) holders.emplace(entry.owner.owner, entry.owner.activity);
    const auto [chosen, silent] = SilentLongest(holders, [this](const auto& holder) {
        std::optional<Activity::Clock::duration> silent = holder.second->silentFor();
        if (silent && !idleLocked(holder.first)) silent.reset();
        return silent;
    });
    if (chosen == holders.end()) return false;
    const Owner victim = chosen->first;
    const std::string reason = YieldReason(silent, newcomer.peer);
    // Ids are gathered first: end() erases from links_ and releases the mutex, which would break a
    // loop over the map. An id gone meanwhile is passed over by end().
    std::vector<long> owned;
    for (const auto& [id, entry] : links_)
        if (entry.owner.owner == victim) owned.push_back(id);
    for (const long id : owned) end(lock, id, reason);
    if (dismiss_) {
        // Called without the mutex: a callback that came back into Links, to destroyOwnedBy() for
        // one, would otherwise block on it.
        lock.unlock();
        dismiss_(victim, reason);
        lock.lock();
    }
    return true;
}

Links::Created Links::create(const Caller& caller, std::string_view device, bool lockDevice,
                             std::chrono::milliseconds lockTimeout) {
    Created created;
    if (device != "inst0") {
        created.error = error::invalidAddress;
        return created;
    }
    std::unique_lock lock(mutex_);
    const auto held = std::count_if(links_.begin(), links_.end(),
                                    [&](const auto& link) { return link.second.owner.owner == caller.owner; });
    // Checked before any room is made, so a connection at its share does not push others out. With
    // maxLinks 8 the share is 4; with 1 it is 1.
    if (static_cast<std::size_t>(held) >= share_) {
        log_("lien VXI-11 de " + caller.peer + " refusé : " + std::to_string(share_) +
             " liens déjà pour cette connexion");
        return Created{error::outOfResources, 0};
    }
    // Every link taken: the newcomer waits a little for one to be given up.
    const auto deadline = std::chrono::steady_clock::now() + newcomerWait;
    // Tried again at each slice, since a holder may fall idle without lockChanged_ being notified.
    while (!stopping_ && links_.size() >= maxLinks_ && !makeRoom(lock, caller) &&
           std::chrono::steady_clock::now() < deadline)
        lockChanged_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + admissionSlice));
    // makeRoom() releases the mutex, so another newcomer may have taken the place: the count
    // decides, not its result.
    if (stopping_ || links_.size() >= maxLinks_) {
        log_("lien VXI-11 de " + caller.peer + " refusé : " + std::to_string(maxLinks_) + " liens déjà");
        created.error = error::outOfResources;
        return created;
    }
    const long id = freshId();
    scpi::Identity identity = identity_;
    identity.onCardFailure = [log = log_, peer = caller.peer](const std::string& entry) { log(peer + " : " + entry); };
    identity.client = caller.peer;
    links_.emplace(id, Entry{std::make_shared<DeviceLink>(id, outputs_, std::move(identity), limits_), caller});
    log_("lien VXI-11 " + std::to_string(id) + " de " + caller.peer + " ouvert (" + std::to_string(links_.size()) +
         "/" + std::to_string(maxLinks_) + ")");
    created.id = id;
    if (lockDevice) {
        // The link is already in links_, where waitForLock() looks for it, and where
        // destroyOwnedBy() or stopAll() can cut the wait short.
        if (!waitForLock(lock, id, flag::waitLock, lockTimeout)) {
            // No link without the lock it asked for.
            end(lock, id);
            return Created{error::lockedByAnother, 0};
        }
        lockOwner_ = id;
    }
    return created;
}

void Links::end(std::unique_lock<std::mutex>& lock, long id, const std::string& why) {
    const auto found = links_.find(id);
    if (found == links_.end()) return;
    // Out of the map before it stops, so no new call finds it. stop() joins the link's thread,
    // which may take a while, hence the mutex released around it.
    Entry entry = std::move(found->second);
    links_.erase(found);
    if (lockOwner_ == id) lockOwner_ = -1;
    // Notified even when the link held no lock: create() may be waiting for the place, and a wait
    // on this id has to see it gone.
    lockChanged_.notify_all();
    log_("lien VXI-11 " + std::to_string(id) + " de " + entry.owner.peer + (why.empty() ? " fermé" : " fermé : " + why));
    lock.unlock();
    entry.link->stop();
    lock.lock();
}

int Links::destroy(long id, Owner owner) {
    std::unique_lock lock(mutex_);
    if (!owns(id, owner)) return error::invalidLink;
    end(lock, id);
    return error::none;
}

void Links::destroyOwnedBy(Owner owner) {
    std::unique_lock lock(mutex_);
    std::vector<long> owned;
    for (const auto& [id, entry] : links_)
        if (entry.owner.owner == owner) owned.push_back(id);
    for (const long id : owned) end(lock, id);
}

void Links::stopAll() {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const auto& [id, entry] : links_) entry.link->requestStop();
    lockChanged_.notify_all();
}

std::shared_ptr<DeviceLink> Links::find(long id, Owner owner) {
    const std::lock_guard lock(mutex_);
    return owns(id, owner) ? links_.at(id).link : nullptr;
}

std::shared_ptr<DeviceLink> Links::findFrom(long id, const std::string& host) {
    const std::lock_guard lock(mutex_);
    const auto found = links_.find(id);
    // An empty host matches nothing, not even a link whose own host is empty.
    if (found == links_.end() || host.empty() || found->second.owner.host != host) return nullptr;
    return found->second.link;
}

bool Links::waitForLock(std::unique_lock<std::mutex>& lock, long id, long flags,
                        std::chrono::milliseconds timeout) {
    // Does not take the lock: the caller does, with the mutex still held. While link 7 holds it,
    // link 9 is refused at once with flags 0, or with waitLock once timeout passes without 7
    // giving it up.
    const auto mine = [&] { return stopping_ || lockOwner_ < 0 || lockOwner_ == id || !links_.contains(id); };
    if (mine()) return !stopping_ && links_.contains(id);
    if (!(flags & flag::waitLock)) return false;
    return lockChanged_.wait_for(lock, timeout, mine) && !stopping_ && links_.contains(id);
}

int Links::access(long id, Owner owner, long flags, std::chrono::milliseconds lockTimeout) {
    std::unique_lock lock(mutex_);
    if (!owns(id, owner)) return error::invalidLink;
    // The link may have ended during the wait; its id is looked up again to tell error 4 from
    // error 11.
    if (!waitForLock(lock, id, flags, lockTimeout)) return links_.contains(id) ? error::lockedByAnother : error::invalidLink;
    return error::none;
}

int Links::lock(long id, Owner owner, long flags, std::chrono::milliseconds lockTimeout) {
    std::unique_lock lock(mutex_);
    if (!owns(id, owner)) return error::invalidLink;
    if (!waitForLock(lock, id, flags, lockTimeout)) return links_.contains(id) ? error::lockedByAnother : error::invalidLink;
    // Locking again by the holder succeeds and is not counted: one unlock() frees it.
    lockOwner_ = id;
    return error::none;
}

int Links::unlock(long id, Owner owner) {
    const std::lock_guard lock(mutex_);
    if (!owns(id, owner)) return error::invalidLink;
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
