// What a connection's rules need of its client's side: bytes in, bytes out,
// a wait for either, and the time. The socket pump serves a TCP socket;
// a fuzzer serves bytes from memory through the same calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::server {

class ClientStream {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~ClientStream() = default;

    enum class Received {
        bytes,     // appended to the text given
        nothing,   // nothing now (not waiting), or a signal
        ended,     // the client has ended its input
        timedOut,  // waiting, nothing came for the idle limit
        gone,      // the connection failed
    };
    // What the client sent, appended to into; wait: until it sends
    // something (at most the idle limit).
    virtual Received receive(std::string& into, bool wait) = 0;
    // Sends what the client's side takes now of bytes, without waiting;
    // how much it took, or nothing with gone set.
    virtual std::size_t send(std::string_view bytes, bool& gone) = 0;

    struct Ready {
        bool gone = false;    // reset, failed keepalive, or a closed socket
        bool input = false;   // receive() has something
        bool output = false;  // send() takes something
    };
    // Waits at most wait for room for output (when output), or input (when
    // input); watchEnd: a client's end of its input is looked into.
    virtual Ready poll(bool input, bool output, bool watchEnd, std::chrono::milliseconds wait) = 0;
    // Nothing more is read or sent.
    virtual void shutdown() = 0;
    virtual Clock::time_point now() const { return Clock::now(); }
};

}  // namespace vantrel::server
