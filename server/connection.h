// One client connection, served by a thread of its own from the socket to
// the answer: it reads the client's bytes, cuts them into lines, executes
// them in order and sends the answers, so a query costs one wake-up of the
// server, as an echo would, and a client waiting on the card (READ?, *WAI,
// a card held by another program) holds no other. The network thread only
// accepts, ends connections on a stop, and hears of their end. Output is
// bounded: a client that lets too many answers pile up unread is dropped.
#pragma once

#include <asio.hpp>

#include <array>
#include <cstddef>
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
    // Ends the connection and stops its acquisition (network thread).
    void close();
    const std::string& peer() const { return peer_; }

private:
    void work();
    // Reads what the client sent and executes its complete lines; gone_
    // once the client cannot be reached any more.
    void receive(bool wait);
    void execute(std::string_view line);
    // Sends what the socket takes now; gone_ when the client is gone.
    void flush();
    void drop(const std::string& reason);
    bool stopping();
    void finished();

    asio::any_io_executor executor_;
    int fd_;
    std::string peer_;
    scpi::Session session_;
    ConnectionLimits limits_;
    std::function<void(Connection&, const std::string&)> ended_;
    std::thread worker_;

    // The connection's thread only.
    scpi::LineAssembler lines_;
    std::array<char, 16384> buffer_{};
    std::string output_;  // answers the socket has not taken whole yet
    std::size_t outputSent_ = 0;  // of output_, the bytes already taken
    bool inputEnded_ = false;
    bool gone_ = false;

    // Shared with the network thread.
    std::mutex mutex_;
    bool stopping_ = false;
    std::string reason_;
};

}  // namespace vantrel::server
