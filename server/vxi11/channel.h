// One TCP connection to the VXI-11 port, core or abort channel alike,
// served by a thread of its own: libtirpc reads each call from the socket,
// rpcgen's dispatch decodes it and calls the procedure, so a device_read
// waiting holds this connection only. When the connection closes, its links
// end and their lock is released.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "server/vxi11/procedures.h"

namespace vantrel::server::vxi11 {

class Channel {
public:
    // fd: the connected socket, which the channel owns from now on.
    // ended: called on the channel's thread once it is over.
    Channel(int fd, std::string peer, Links& links, std::function<void(Channel&)> ended);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void start();
    // Wakes the thread, which ends the connection (any thread).
    void close();
    // Waits for the thread (not on the thread itself).
    void join();
    const std::string& peer() const { return peer_; }

private:
    void work();

    int fd_;
    int wake_;  // an eventfd close() writes to
    std::string peer_;
    Links& links_;
    std::function<void(Channel&)> ended_;
    CallContext context_;
    void* transport_ = nullptr;  // SVCXPRT*, while libtirpc has the socket
    std::thread worker_;
};

}  // namespace vantrel::server::vxi11
