// The socket's side of a connection: keepalive, the idle limit as a receive
// time-out, poll and send, and the probe for a client's close. A client
// gone during a wait is told by what TCP says: a reset, a failed keepalive
// probe, or its FIN. After a FIN the pump sends one byte of urgent data,
// which a client that only ended its input never sees in its stream, and
// which a client that closed its socket answers with a reset.
#pragma once

#include <array>
#include <chrono>

#include "server/client_stream.h"

namespace vantrel::server {

class SocketPump final : public ClientStream {
public:
    // fd: a connected TCP socket, which the pump owns.
    explicit SocketPump(int fd);
    ~SocketPump() override;
    SocketPump(const SocketPump&) = delete;
    SocketPump& operator=(const SocketPump&) = delete;

    // The socket blocks in receive(wait) at most idleLimit (zero: for ever).
    void prepare(std::chrono::milliseconds idleLimit);
    Received receive(std::string& into, bool wait) override;
    std::size_t send(std::string_view bytes, bool& gone) override;
    Ready poll(bool input, bool output, bool watchEnd, std::chrono::milliseconds wait) override;
    void shutdown() override;
    // Closes the descriptor (after the connection's thread has ended).
    void close();

private:
    int fd_;
    bool finProbed_ = false;
    std::array<char, 16384> buffer_{};
};

}  // namespace vantrel::server
