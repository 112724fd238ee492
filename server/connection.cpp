#include "server/connection.h"

#include <sys/socket.h>

namespace vantrel::server {

Connection::Connection(asio::ip::tcp::socket socket, std::string peer, scpi::CardOutputs& outputs,
                       scpi::Identity identity, ConnectionLimits limits,
                       std::function<void(Connection&, const std::string&)> ended)
    : socket_(std::move(socket)),
      peer_(std::move(peer)),
      session_(outputs, std::move(identity)),
      limits_(limits),
      ended_(std::move(ended)),
      lines_(limits.lineLimit) {}

Connection::~Connection() {
    if (worker_.joinable()) worker_.join();
}

void Connection::start() {
    worker_ = std::thread([this] { work(); });
    read();
}

void Connection::read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](std::error_code error, std::size_t n) {
        if (self->closed_) return;
        if (error == asio::error::eof) {
            // The client has said all: its lines are answered, then it is closed.
            self->queue({}, Item::Kind::end);
            return;
        }
        if (error) {
            self->close();
            return;
        }
        self->received(std::string_view(self->buffer_.data(), n));
    });
}

void Connection::received(std::string_view bytes) {
    lines_.feed(bytes, [this](std::string_view line) { queue(std::string(line), Item::Kind::line); },
                [this] { queue({}, Item::Kind::overrun); });
    const std::lock_guard lock(mutex_);
    if (inputBytes_ > limits_.queuedInput) readPaused_ = true;
    else read();
}

void Connection::queue(std::string line, Item::Kind kind) {
    {
        const std::lock_guard lock(mutex_);
        inputBytes_ += line.size() + 1;
        input_.push_back({std::move(line), kind});
    }
    queued_.notify_one();
}

void Connection::work() {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !input_.empty(); });
            if (stopping_) break;
            item = std::move(input_.front());
            input_.pop_front();
            inputBytes_ -= item.line.size() + 1;
            if (readPaused_ && inputBytes_ <= limits_.queuedInput / 2) {
                readPaused_ = false;
                asio::post(socket_.get_executor(), [self = shared_from_this()] {
                    if (!self->closed_) self->read();
                });
            }
        }
        if (item.kind == Item::Kind::overrun) {
            session_.inputOverrun();
            continue;
        }
        if (item.kind == Item::Kind::end) {
            asio::post(socket_.get_executor(), [self = shared_from_this()] {
                self->closeWhenWritten_ = true;
                if (!self->writing_) self->close();
            });
            continue;
        }
        std::string text = session_.execute(item.line);
        if (text.empty()) continue;
        {
            // Nothing waits to be written: the answer goes out from here, as
            // much as the socket takes at once, sparing the hop through the
            // network thread; the rest, and everything after it until all
            // is written, goes through the network thread.
            const std::lock_guard lock(sending_);
            if (socketClosed_) continue;
            if (answersQueued_ == 0) {
                const ssize_t sent = ::send(socket_.native_handle(), text.data(), text.size(),
                                            MSG_DONTWAIT | MSG_NOSIGNAL);
                if (sent == static_cast<ssize_t>(text.size())) continue;
                if (sent > 0) text.erase(0, static_cast<std::size_t>(sent));
            }
            ++answersQueued_;
        }
        asio::post(socket_.get_executor(),
                   [self = shared_from_this(), text = std::move(text)]() mutable { self->answer(std::move(text)); });
    }
    // Nothing of this client goes on running once it is gone.
    session_.abortAcquisition();
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->finished(); });
}

void Connection::answer(std::string text) {
    if (closed_) return;
    outputBytes_ += text.size();
    if (outputBytes_ > limits_.unreadOutput) {
        close("ne lit pas ses réponses");
        return;
    }
    output_.push_back(std::move(text));
    if (!writing_) write();
}

void Connection::write() {
    writing_ = true;
    asio::async_write(socket_, asio::buffer(output_.front()),
                      [self = shared_from_this()](std::error_code error, std::size_t) {
                          self->writing_ = false;
                          if (self->closed_) return;
                          if (error) {
                              self->close();
                              return;
                          }
                          self->outputBytes_ -= self->output_.front().size();
                          self->output_.pop_front();
                          {
                              const std::lock_guard lock(self->sending_);
                              --self->answersQueued_;
                          }
                          if (!self->output_.empty()) self->write();
                          else if (self->closeWhenWritten_) self->close();
                      });
}

void Connection::close(const std::string& reason) {
    if (closed_) return;
    closed_ = true;
    reason_ = reason;
    session_.interrupt();
    {
        // Never while the client's thread sends on it.
        const std::lock_guard lock(sending_);
        socketClosed_ = true;
        std::error_code ignored;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_one();
}

void Connection::finished() {
    if (worker_.joinable()) worker_.join();
    ended_(*this, reason_);
}

}  // namespace vantrel::server
