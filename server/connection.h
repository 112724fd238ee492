// One client connection, served by a thread of its own from the socket to
// the answer: the socket pump (socket_pump.h) carries the bytes, the line
// runner (line_runner.h) applies the connection's rules to them, so a query
// costs one wake-up of the server, as an echo would, and a client waiting on
// the card (READ?, *WAI, a card held by another program) holds no other. The
// network thread only accepts, ends connections on a stop, and hears of
// their end.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "server/line_runner.h"
#include "server/socket_pump.h"

namespace vantrel::server {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // ended: called on the network thread once the connection is over and
    // its thread has finished, with the reason when it was dropped.
    Connection(asio::ip::tcp::socket socket, std::string peer, scpi::CardOutputs& outputs,
               scpi::Identity identity, ConnectionLimits limits,
               std::function<void(Connection&, const std::string& reason)> ended);
    ~Connection();

    void start();
    // Ends the connection and stops its acquisition (network thread);
    // reason: why, for the log, when it is dropped.
    void close(const std::string& reason = {});
    // close() was called, or the connection is over.
    bool closing() const { return runner_.stopping(); }
    std::optional<std::chrono::steady_clock::duration> silentFor() const { return runner_.silentFor(); }
    const std::string& peer() const { return peer_; }
    // "127.0.0.1:40000 (silencieuse depuis 12 s)" or "... (occupée)", for
    // the operator's list (any thread).
    std::string state() const;

private:
    void finished();

    asio::any_io_executor executor_;
    SocketPump pump_;
    std::string peer_;
    ConnectionLimits limits_;
    LineRunner runner_;
    std::function<void(Connection&, const std::string&)> ended_;
    std::thread worker_;
};

}  // namespace vantrel::server
