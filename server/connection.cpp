#include "server/connection.h"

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

using Clock = std::chrono::steady_clock;
// How long the thread sleeps on the socket before it looks at its limits.
constexpr int sliceMilliseconds = 200;
// Answers held before they are sent without waiting for the line's end.
constexpr std::size_t sendAtOnce = 64 * 1024;

bool Again(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

int Released(asio::ip::tcp::socket& socket) {
    std::error_code ignored;
    return socket.release(ignored);
}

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

bool IsDeviceClear(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line == "&DCL";
}

// Just past the last line "&DCL" of text (its lines start after each LF);
// npos when there is none.
std::size_t DeviceClearEnd(std::string_view text) {
    std::size_t end = std::string_view::npos;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) break;
        if (IsDeviceClear(text.substr(start, lf - start))) end = lf + 1;
        start = lf + 1;
    }
    return end;
}

std::chrono::steady_clock::rep Now() { return Clock::now().time_since_epoch().count(); }

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::string peer, scpi::CardOutputs& outputs,
                       scpi::Identity identity, ConnectionLimits limits,
                       std::function<void(Connection&, const std::string&)> ended)
    : executor_(socket.get_executor()),
      fd_(Released(socket)),
      peer_(std::move(peer)),
      session_(outputs, std::move(identity)),
      limits_(limits),
      ended_(std::move(ended)),
      lines_(limits.lineLimit),
      lastHeard_(Now()),
      idleSince_(Now()) {
    WatchPeer(fd_);
}

Connection::~Connection() {
    if (worker_.joinable()) worker_.join();
    if (fd_ >= 0) ::close(fd_);
}

void Connection::start() {
    worker_ = std::thread([this] { work(); });
}

bool Connection::stopping() {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

std::string Connection::state() const {
    if (busy_) return peer_ + " (occupée)";
    const auto silent = std::chrono::duration_cast<std::chrono::seconds>(
        Clock::now() - Clock::time_point(Clock::duration(lastHeard_.load())));
    return peer_ + " (silencieuse depuis " + std::to_string(silent.count()) + " s)";
}

void Connection::work() {
    // The thread sleeps in recv() until the client speaks (or in poll()
    // until it reads), or until close() shuts the socket down: one system
    // call per line, as an echo makes.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    if (limits_.idleLimit.count() > 0) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits_.idleLimit);
        const timeval limit{static_cast<time_t>(seconds.count()),
                            static_cast<suseconds_t>((limits_.idleLimit - seconds).count() * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    while (!gone_ && !stopping()) {
        if (!held_.empty()) {
            executeHeld();
        } else if (unsent() > 0) {
            // Answers wait for the client to read them; its lines go on being
            // executed meanwhile, up to what may be held for it.
            pump(true);
        } else if (inputEnded_) {
            break;  // the client has said all and everything is answered: closed
        } else {
            takeInput(true);
        }
    }
    ::shutdown(fd_, SHUT_RDWR);
    // Nothing of this client goes on running once it is gone.
    session_.abortAcquisition();
    asio::post(executor_, [self = shared_from_this()] { self->finished(); });
}

void Connection::takeInput(bool wait) {
    if (inputEnded_) return;
    if (wait) {
        idleSince_ = Now();
        waiting_ = true;
    }
    const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), wait ? 0 : MSG_DONTWAIT);
    waiting_ = false;
    if (n < 0) {
        // Waiting, EAGAIN is the idle limit's time-out.
        if (wait && (errno == EAGAIN || errno == EWOULDBLOCK))
            drop("silencieuse depuis " + std::to_string(limits_.idleLimit.count() / 1000) + " s");
        else if (!Again(errno))
            gone_ = true;
        return;
    }
    if (n == 0) {
        // The client has said all: its lines are answered, then it is closed.
        inputEnded_ = true;
        return;
    }
    lastHeard_ = Now();
    held_.append(buffer_.data(), static_cast<std::size_t>(n));
    if (const std::size_t end = DeviceClearEnd(held_); end != std::string::npos) clearDevice(end);
}

void Connection::clearDevice(std::size_t end) {
    held_.erase(0, end);
    output_.clear();
    outputSent_ = 0;
    if (busy_) {
        cleared_ = true;  // the line running stops; the lines after it are skipped
    } else {
        lines_ = scpi::LineAssembler(limits_.lineLimit);
    }
}

void Connection::executeHeld() {
    const std::string chunk = std::move(held_);
    held_.clear();
    busy_ = true;
    lines_.feed(chunk, [this](std::string_view line) { execute(line); },
                [this] {
                    if (!cleared_) session_.inputOverrun();
                });
    busy_ = false;
    if (cleared_) {
        lines_ = scpi::LineAssembler(limits_.lineLimit);
        cleared_ = false;
    }
}

void Connection::execute(std::string_view line) {
    if (gone_ || cleared_ || stopping()) return;
    if (IsDeviceClear(line)) {
        output_.clear();
        outputSent_ = 0;
        return;
    }
    session_.execute(line, *this);
}

void Connection::write(std::string_view bytes) {
    if (gone_ || cleared_ || stopping()) throw scpi::AnswersAbandoned();
    if (unsent() == 0) {
        output_.clear();
        outputSent_ = 0;
        lastTaken_ = Clock::now();
    } else if (outputSent_ > output_.size() / 2) {
        output_.erase(0, outputSent_);
        outputSent_ = 0;
    }
    output_.append(bytes);
    // A line's answers usually leave whole, in one call, once it is done;
    // a large one leaves as it is made.
    if (unsent() >= sendAtOnce) flush();
    while (!gone_ && unsent() > limits_.heldOutput) pump(true);
    if (gone_ || cleared_ || stopping()) throw scpi::AnswersAbandoned();
}

void Connection::lineAnswered() {
    if (unsent() > 0) flush();
}

bool Connection::ended() { return gone_ || cleared_ || stopping(); }

bool Connection::abandoned() {
    if (gone_ || cleared_ || stopping()) return true;
    const bool room = !inputEnded_ && held_.size() < limits_.lineLimit;
    pollfd state{fd_, static_cast<short>(POLLRDHUP | (room ? POLLIN : 0)), 0};
    if (::poll(&state, 1, 0) > 0) {
        if (state.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            gone_ = true;  // reset, or a keepalive probe unanswered
            return true;
        }
        if (state.revents & POLLIN) takeInput();
        if ((state.revents & POLLRDHUP) && !finProbed_) {
            // A FIN: a client that closed its socket answers data with a
            // reset; one that only ended its input takes this urgent byte
            // out of its stream.
            finProbed_ = true;
            const char probe = 0;
            (void)::send(fd_, &probe, 1, MSG_OOB | MSG_DONTWAIT | MSG_NOSIGNAL);
        }
    }
    if (unsent() > 0) flush();
    return gone_ || cleared_;
}

void Connection::pump(bool wantInput) {
    const bool room = wantInput && !inputEnded_ && held_.size() < limits_.lineLimit;
    pollfd ready{fd_, static_cast<short>(POLLOUT | (room ? POLLIN : 0)), 0};
    const int n = ::poll(&ready, 1, sliceMilliseconds);
    if (n < 0 && errno != EINTR) gone_ = true;
    if (n > 0) {
        if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            gone_ = true;
            return;
        }
        if (ready.revents & POLLOUT) flush();
        if (ready.revents & POLLIN) takeInput();
    }
    if (unsent() > 0 && Clock::now() - lastTaken_ > limits_.stallLimit) drop("ne lit pas ses réponses");
}

void Connection::flush() {
    while (outputSent_ < output_.size()) {
        const ssize_t sent = ::send(fd_, output_.data() + outputSent_, output_.size() - outputSent_,
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (!Again(errno)) gone_ = true;
            return;
        }
        outputSent_ += static_cast<std::size_t>(sent);
        lastTaken_ = Clock::now();
    }
    output_.clear();
    outputSent_ = 0;
}

void Connection::drop(const std::string& reason) {
    {
        const std::lock_guard lock(mutex_);
        if (reason_.empty()) reason_ = reason;
    }
    gone_ = true;
}

bool Connection::closing() const {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

std::optional<std::chrono::steady_clock::duration> Connection::silentFor() const {
    if (!waiting_ || session_.runningInBackground()) return std::nullopt;
    return Clock::now() - Clock::time_point(Clock::duration(idleSince_.load()));
}

void Connection::close(const std::string& reason) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        if (reason_.empty()) reason_ = reason;
    }
    session_.interrupt();
    // Wakes the connection's thread wherever it waits on the socket; the
    // descriptor itself is closed once that thread has ended.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Connection::finished() {
    if (worker_.joinable()) worker_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::string reason;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        reason = reason_;
    }
    ended_(*this, reason);
}

}  // namespace vantrel::server
