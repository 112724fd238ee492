// One client connection: bytes in are cut into lines on the network thread
// and executed in order on the connection's own thread (a reading, a READ?
// or *WAI holds only this client); answers go back through the network
// thread (or straight from the client's thread when nothing waits to be
// written). Both directions are bounded: input waits while many lines are
// queued, and a client that lets too many answers pile up unread is dropped.
#pragma once

#include <asio.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "scpi/line_assembler.h"
#include "scpi/session.h"

namespace vantrel::server {

struct ConnectionLimits {
    std::size_t lineLimit = scpi::LineAssembler::defaultLimit;
    // Input lines waiting for the client's thread before reading pauses.
    std::size_t queuedInput = 1 << 20;
    // Answers waiting for the client to read them before it is dropped.
    std::size_t unreadOutput = 64 << 20;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // ended: called on the network thread once the connection is over and
    // its thread has finished, with the reason when it was dropped.
    Connection(asio::ip::tcp::socket socket, std::string peer, scpi::CardOutputs& outputs,
               scpi::Identity identity, ConnectionLimits limits,
               std::function<void(Connection&, const std::string& reason)> ended);
    ~Connection();

    void start();
    // Closes the connection and stops its acquisition (network thread).
    void close(const std::string& reason = {});
    const std::string& peer() const { return peer_; }

private:
    void read();
    void received(std::string_view bytes);
    struct Item {
        enum class Kind { line, overrun, end };
        std::string line;
        Kind kind = Kind::line;
    };
    void queue(std::string line, Item::Kind kind);
    void work();
    void answer(std::string text);
    void write();
    void finished();

    asio::ip::tcp::socket socket_;
    std::string peer_;
    scpi::Session session_;
    ConnectionLimits limits_;
    std::function<void(Connection&, const std::string&)> ended_;
    scpi::LineAssembler lines_;
    std::array<char, 16384> buffer_{};
    bool closed_ = false;
    std::string reason_;
    bool readPaused_ = false;

    // Shared with the client's thread.
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Item> input_;
    std::size_t inputBytes_ = 0;
    bool stopping_ = false;
    std::thread worker_;

    // Network thread only.
    std::deque<std::string> output_;
    std::size_t outputBytes_ = 0;
    bool writing_ = false;
    bool closeWhenWritten_ = false;  // the client ended its input

    // Shared by both threads: the client's thread sends an answer itself
    // only while no answer waits for the network thread.
    std::mutex sending_;
    std::size_t answersQueued_ = 0;
    bool socketClosed_ = false;
};

}  // namespace vantrel::server
