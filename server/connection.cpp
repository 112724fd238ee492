#include "server/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel::server {

namespace {

bool Again(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

int Released(asio::ip::tcp::socket& socket) {
    std::error_code ignored;
    return socket.release(ignored);
}

// The client reset the connection, or this server shut it down: nobody will
// read an answer. (A client that closed normally cannot be told from one
// that only ended its input and still reads: both just send FIN.)
bool Gone(int fd) {
    pollfd state{fd, 0, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL));
}

scpi::Identity Watching(scpi::Identity identity, const int& fd) {
    identity.clientGone = [&fd] { return Gone(fd); };
    return identity;
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::string peer, scpi::CardOutputs& outputs,
                       scpi::Identity identity, ConnectionLimits limits,
                       std::function<void(Connection&, const std::string&)> ended)
    : executor_(socket.get_executor()),
      fd_(Released(socket)),
      peer_(std::move(peer)),
      session_(outputs, Watching(std::move(identity), fd_)),
      limits_(limits),
      ended_(std::move(ended)),
      lines_(limits.lineLimit) {}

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

void Connection::work() {
    // The thread sleeps in recv() until the client speaks, or until close()
    // shuts the socket down.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    while (!gone_ && !stopping()) {
        if (output_.empty()) {
            // The client has said all and everything is answered: closed.
            if (inputEnded_) break;
            receive(true);
            continue;
        }
        // Answers wait for the client to read them; its lines go on being
        // executed meanwhile, up to the limit of what it leaves unread.
        pollfd ready{fd_, static_cast<short>(POLLOUT | (inputEnded_ ? 0 : POLLIN)), 0};
        if (::poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready.revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) flush();
        if (!gone_ && (ready.revents & POLLIN)) receive(false);
    }
    ::shutdown(fd_, SHUT_RDWR);
    // Nothing of this client goes on running once it is gone.
    session_.abortAcquisition();
    asio::post(executor_, [self = shared_from_this()] { self->finished(); });
}

void Connection::receive(bool wait) {
    const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), wait ? 0 : MSG_DONTWAIT);
    if (n < 0) {
        if (!Again(errno)) gone_ = true;
        return;
    }
    if (n == 0) {
        // The client has said all: its lines are answered, then it is closed.
        inputEnded_ = true;
        return;
    }
    lines_.feed(std::string_view(buffer_.data(), static_cast<std::size_t>(n)),
                [this](std::string_view line) { execute(line); },
                [this] { session_.inputOverrun(); });
}

void Connection::execute(std::string_view line) {
    if (gone_ || stopping()) return;
    std::string text = session_.execute(line);
    if (text.empty()) return;
    if (output_.empty()) {
        // Nearly every answer leaves at once, in one call.
        const ssize_t sent = ::send(fd_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(text.size())) return;
        if (sent < 0 && !Again(errno)) {
            gone_ = true;
            return;
        }
        output_ = std::move(text);
        outputSent_ = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    } else {
        if (outputSent_ > output_.size() / 2) {
            output_.erase(0, outputSent_);
            outputSent_ = 0;
        }
        output_ += text;
    }
    if (output_.size() - outputSent_ > limits_.unreadOutput) drop("ne lit pas ses réponses");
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

void Connection::close() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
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
