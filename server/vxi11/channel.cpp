#include "server/vxi11/channel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <type_traits>

#include "rpc/device_link.h"

// rpcgen's dispatch of each program (device_link_svc.c).
extern "C" void device_core_1(struct svc_req*, SVCXPRT*);
extern "C" void device_async_1(struct svc_req*, SVCXPRT*);

namespace vantrel::server::vxi11 {

namespace {

// libtirpc destroys a transport itself when its peer closes in the middle
// of a call; the channel learns of it through the destroy it wraps.
std::mutex destroyedMutex;
std::set<const void*> destroyedTransports;
using TransportOps = std::remove_const_t<std::remove_pointer_t<decltype(SVCXPRT::xp_ops)>>;
const TransportOps* plainOps = nullptr;
TransportOps watchedOps;

// Under destroyedMutex, so that Channel::close never shuts down a socket
// libtirpc has closed (and the system may have given to another).
void WatchedDestroy(SVCXPRT* transport) {
    const std::lock_guard lock(destroyedMutex);
    destroyedTransports.insert(transport);
    plainOps->xp_destroy(transport);
}

void Watch(SVCXPRT* transport) {
    const std::lock_guard lock(destroyedMutex);
    if (plainOps == nullptr) {
        plainOps = transport->xp_ops;
        watchedOps = *plainOps;
        watchedOps.xp_destroy = WatchedDestroy;
    }
    transport->xp_ops = &watchedOps;
}


std::uint16_t LocalPort(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

// The peer's address bytes: 4 for IPv4 (an IPv4-mapped one too), else 16.
std::string PeerHost(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<sockaddr_in*>(&address)->sin_addr;
        return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
    }
    const in6_addr& v6 = reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return std::string(reinterpret_cast<const char*>(v6.s6_addr + 12), 4);
    return std::string(reinterpret_cast<const char*>(v6.s6_addr), sizeof v6.s6_addr);
}

// The peer's IPv4 address (an IPv4-mapped one too), host order; 0 for IPv6.
std::uint32_t PeerAddress(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohl(reinterpret_cast<sockaddr_in*>(&address)->sin_addr.s_addr);
    const in6_addr& v6 = reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::uint32_t v4;
        std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
        return ntohl(v4);
    }
    return 0;
}

// As for socket clients: a peer that vanished is told within about 25 s.
void WatchPeer(int fd) {
    const int on = 1, idle = 10, interval = 5, probes = 3;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

Channel::Channel(int fd, std::string peer, Links::Owner owner, Links& links, std::function<void(Channel&)> ended)
    : fd_(fd), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), peer_(std::move(peer)), links_(links),
      ended_(std::move(ended)) {
    context_.links = &links_;
    context_.caller = Links::Caller{owner, peer_, PeerHost(fd_), activity_};
    context_.abortPort = LocalPort(fd_);
    context_.peerAddress = PeerAddress(fd_);
    context_.clientGone = [fd = fd_] {
        // Its FIN, a reset, or keepalive probes unanswered.
        pollfd state{fd, POLLRDHUP, 0};
        return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR));
    };
    WatchPeer(fd_);
}

Channel::~Channel() {
    join();
    if (wake_ >= 0) ::close(wake_);
}

void Channel::start() {
    worker_ = std::thread([this] { work(); });
}

void Channel::join() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void Channel::close() {
    closing_ = true;
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    // A call half received holds the thread in libtirpc's read: the
    // socket's shutdown ends it.
    const std::lock_guard lock(destroyedMutex);
    if (transport_ != nullptr && !destroyedTransports.contains(transport_)) ::shutdown(fd_, SHUT_RDWR);
}

void Channel::work() {
    // From here on libtirpc owns the socket, and closes it with the transport.
    SVCXPRT* transport = svc_fd_create(fd_, 0, 0);
    bool gone = transport == nullptr;
    if (transport != nullptr) {
        Watch(transport);
        // The procedures are found by program and version, whatever the
        // transport: registered once, with the first (no rpcbind here).
        static std::once_flag registered;
        std::call_once(registered, [transport] {
            svc_register(transport, DEVICE_CORE, DEVICE_CORE_VERSION, device_core_1, 0);
            svc_register(transport, DEVICE_ASYNC, DEVICE_ASYNC_VERSION, device_async_1, 0);
        });
        context_.transport = transport;
        const std::lock_guard lock(destroyedMutex);
        transport_ = transport;
    } else {
        ::close(fd_);
    }
    SetCallContext(&context_);
    while (!gone) {
        pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) continue;
        if (ready[1].revents) break;
        if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // One call or more, each answered before the next is read.
            activity_->callStarted();
            svc_getreq_common(fd_);
            activity_->callEnded();
            const std::lock_guard lock(destroyedMutex);
            gone = destroyedTransports.erase(transport) > 0;
            if (gone) transport_ = nullptr;
        }
    }
    SetCallContext(nullptr);
    if (!gone) svc_destroy(transport);
    {
        const std::lock_guard lock(destroyedMutex);
        destroyedTransports.erase(transport);
        transport_ = nullptr;
        fd_ = -1;
    }
    links_.destroyOwnedBy(owner());
    context_.interrupts->close();
    ended_(*this);
}

}  // namespace vantrel::server::vxi11
