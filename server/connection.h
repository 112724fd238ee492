// One client connection, served by a thread of its own from the socket to
// the answer: it reads the client's bytes, cuts them into lines, executes
// them in order and sends the answers as they are made, so a query costs one
// wake-up of the server, as an echo would, and a client waiting on the card
// (READ?, *WAI, a card held by another program) holds no other. The network
// thread only accepts, ends connections on a stop, and hears of their end.
//
// Output is bounded by what the client reads: past a megabyte held, the line
// waits for the client to take its answers, however much it asks. A client
// that takes nothing for the stall limit is dropped. While a query waits or
// its answer waits, the client's input is still read: a line "&DCL" (device
// clear) drops the line running, its answers and the lines sent before.
//
// A client gone during a wait is told by what TCP says: a reset, a failed
// keepalive probe, or its FIN. After a FIN the server sends one byte of
// urgent data, which a client that only ended its input never sees in its
// stream, and which a client that closed its socket answers with a reset.
#pragma once

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "scpi/answer_sink.h"
#include "scpi/line_assembler.h"
#include "scpi/session.h"

namespace vantrel::server {

struct ConnectionLimits {
    std::size_t lineLimit = scpi::LineAssembler::defaultLimit;
    // Answers held beyond what the socket has taken before the line waits.
    std::size_t heldOutput = std::size_t{1} << 20;
    // A client that takes none of its answers for this long is dropped.
    std::chrono::milliseconds stallLimit{10000};
    // A client that sends nothing and waits for nothing for this long is
    // dropped; zero for never.
    std::chrono::milliseconds idleLimit{0};
};

class Connection : public std::enable_shared_from_this<Connection>, private scpi::AnswerSink {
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
    bool closing() const;
    // How long the client has been silent while nothing of it is going (no
    // line running, no answer unsent, no acquisition or waveform); nothing
    // when something is (any thread).
    std::optional<std::chrono::steady_clock::duration> silentFor() const;
    const std::string& peer() const { return peer_; }
    // "127.0.0.1:40000 (silencieuse depuis 12 s)" or "... (occupée)", for
    // the operator's list (any thread).
    std::string state() const;

private:
    void work();
    void executeHeld();
    void execute(std::string_view line);
    // Waits at most a slice for the socket to take output or bring input;
    // sends what it takes and keeps what the client sent in held_.
    void pump(bool wantInput);
    // Reads what the client sent, into held_; wait: until it sends (at most
    // the idle limit).
    void takeInput(bool wait = false);
    void clearDevice(std::size_t end);
    // Sends what the socket takes now; gone_ when the client is gone.
    void flush();
    std::size_t unsent() const { return output_.size() - outputSent_; }
    void drop(const std::string& reason);
    bool stopping();
    void finished();

    // scpi::AnswerSink, on the connection's thread.
    void write(std::string_view bytes) override;
    void lineAnswered() override;
    bool abandoned() override;
    bool ended() override;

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
    std::string held_;  // input read while a line runs, not yet executed
    std::string output_;  // answers the socket has not taken whole yet
    std::size_t outputSent_ = 0;  // of output_, the bytes already taken
    std::chrono::steady_clock::time_point lastTaken_;  // output last taken, or began to wait
    bool inputEnded_ = false;
    bool finProbed_ = false;
    bool cleared_ = false;  // a device clear: the line running and the input before it go
    bool gone_ = false;

    // Shared with the network thread.
    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::string reason_;
    std::atomic<std::chrono::steady_clock::rep> lastHeard_;
    std::atomic<bool> busy_{false};
    // The thread waits for the client's next line, since idleSince_.
    std::atomic<bool> waiting_{false};
    std::atomic<std::chrono::steady_clock::rep> idleSince_;
};

}  // namespace vantrel::server
