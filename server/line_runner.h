// The rules of one client's connection, whatever carries its bytes: it cuts
// the client's bytes into lines, executes them in order and sends the
// answers as they are made, on the thread that calls run().
//
// Output is bounded by what the client reads: past a megabyte held, the line
// waits for the client to take its answers, however much it asks. A client
// that takes nothing for the stall limit is dropped. While a query waits or
// its answer waits, the client's input is still read: a line "&DCL" (device
// clear) drops the line running, its answers and the lines sent before.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "scpi/answer_sink.h"
#include "scpi/line_assembler.h"
#include "scpi/session.h"
#include "server/client_stream.h"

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

class LineRunner final : private scpi::AnswerSink {
public:
    LineRunner(ClientStream& stream, scpi::CardOutputs& outputs, scpi::Identity identity, ConnectionLimits limits);

    // Serves the client until it is gone, has said all and everything is
    // answered, or stop() is called; then nothing of it goes on running.
    void run();
    // Ends run() (any thread); reason: why, when it is dropped. False when
    // it was stopped already.
    bool stop(const std::string& reason = {});
    bool stopping() const;
    // Why it was dropped, or nothing said (once run() has returned).
    std::string reason() const;
    // How long the client has been silent while nothing of it is going (no
    // line running, no answer unsent, no acquisition or waveform); nothing
    // when something is (any thread).
    std::optional<std::chrono::steady_clock::duration> silentFor() const;
    bool busy() const { return busy_; }
    // When the client last sent something (any thread).
    std::chrono::steady_clock::time_point lastHeard() const;

private:
    using Clock = ClientStream::Clock;
    void executeHeld();
    void execute(std::string_view line);
    // Waits at most a slice for the client to take output or bring input;
    // sends what it takes and keeps what the client sent in held_.
    void pump();
    // Reads what the client sent, into held_; wait: until it sends (at most
    // the idle limit).
    void takeInput(bool wait = false);
    void clearDevice(std::size_t end);
    // Sends what the client takes now; gone_ when it is gone.
    void flush();
    std::size_t unsent() const { return output_.size() - outputSent_; }
    bool room() const { return !inputEnded_ && held_.size() < limits_.lineLimit; }
    // The line running and its answers go: the client is gone, cleared its
    // device, or the connection stops.
    bool over() const { return gone_ || cleared_ || stopping(); }
    void drop(const std::string& reason);

    // scpi::AnswerSink, on the running thread.
    void write(std::string_view bytes) override;
    void lineAnswered() override;
    bool abandoned() override;
    bool ended() override;

    ClientStream& stream_;
    scpi::Session session_;
    const ConnectionLimits limits_;

    // The running thread only.
    scpi::LineAssembler lines_;
    std::string held_;    // input read while a line runs, not yet executed
    std::string output_;  // answers the client has not taken whole yet
    std::size_t outputSent_ = 0;  // of output_, the bytes already taken
    Clock::time_point lastTaken_;  // output last taken, or began to wait
    bool inputEnded_ = false;
    bool cleared_ = false;  // a device clear: the line running and the input before it go
    bool gone_ = false;

    // Shared with other threads.
    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::string reason_;
    std::atomic<Clock::rep> lastHeard_;
    std::atomic<bool> busy_{false};
    // The thread waits for the client's next line, since idleSince_.
    std::atomic<bool> waiting_{false};
    std::atomic<Clock::rep> idleSince_;
};

// Just past the last line "&DCL" of text (its lines start after each LF);
// npos when there is none.
std::size_t DeviceClearEnd(std::string_view text);

}  // namespace vantrel::server
