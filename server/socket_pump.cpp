#include "server/socket_pump.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel::server {

namespace {

bool Again(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

// A peer that vanished (cable, power) is told within about 25 s by the
// keepalive probes, and answers that stay unacknowledged for 30 s end the
// connection.
void WatchPeer(int fd) {
    const int on = 1, idle = 10, interval = 5, probes = 3;
    const unsigned userTimeout = 30000;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

}  // namespace

SocketPump::SocketPump(int fd) : fd_(fd) { WatchPeer(fd_); }

SocketPump::~SocketPump() { close(); }

void SocketPump::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void SocketPump::prepare(std::chrono::milliseconds idleLimit) {
    // The thread sleeps in recv() until the client speaks (or in poll()
    // until it reads), or until shutdown() wakes it: one system call per
    // line, as an echo makes.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    if (idleLimit.count() > 0) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(idleLimit);
        const timeval limit{static_cast<time_t>(seconds.count()),
                            static_cast<suseconds_t>((idleLimit - seconds).count() * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
}

ClientStream::Received SocketPump::receive(std::string& into, bool wait) {
    const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), wait ? 0 : MSG_DONTWAIT);
    if (n < 0) {
        // Waiting, EAGAIN is the idle limit's time-out.
        if (wait && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::timedOut;
        return Again(errno) ? Received::nothing : Received::gone;
    }
    if (n == 0) return Received::ended;
    into.append(buffer_.data(), static_cast<std::size_t>(n));
    return Received::bytes;
}

std::size_t SocketPump::send(std::string_view bytes, bool& gone) {
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        const ssize_t sent =
            ::send(fd_, bytes.data() + taken, bytes.size() - taken, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (!Again(errno)) gone = true;
            break;
        }
        taken += static_cast<std::size_t>(sent);
    }
    return taken;
}

ClientStream::Ready SocketPump::poll(bool input, bool output, bool watchEnd, std::chrono::milliseconds wait) {
    Ready ready;
    const short events = static_cast<short>((input ? POLLIN : 0) | (output ? POLLOUT : 0) | (watchEnd ? POLLRDHUP : 0));
    pollfd state{fd_, events, 0};
    const int n = ::poll(&state, 1, static_cast<int>(wait.count()));
    if (n < 0 && errno != EINTR) ready.gone = true;
    if (n <= 0) return ready;
    if (state.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        ready.gone = true;  // reset, or a keepalive probe unanswered
        return ready;
    }
    ready.input = (state.revents & POLLIN) != 0;
    ready.output = (state.revents & POLLOUT) != 0;
    if ((state.revents & POLLRDHUP) && !finProbed_) {
        // A FIN: a client that closed its socket answers data with a reset;
        // one that only ended its input takes this urgent byte out of its
        // stream.
        finProbed_ = true;
        const char probe = 0;
        (void)::send(fd_, &probe, 1, MSG_OOB | MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    return ready;
}

void SocketPump::shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace vantrel::server
