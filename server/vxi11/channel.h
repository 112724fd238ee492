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
    // fd: the connected socket, which the channel owns from now on; owner:
    // its number among the connections, never given twice. ended: called on
    // the channel's thread once it is over.
    Channel(int fd, std::string peer, Links::Owner owner, Links& links, std::function<void(Channel&)> ended);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void start();
    // Wakes the thread, which ends the connection (any thread).
    void close();
    // close() was called: the connection is going.
    bool closing() const { return closing_; }
    // Waits for the thread (not on the thread itself).
    void join();
    const std::string& peer() const { return peer_; }
    Links::Owner owner() const { return context_.caller.owner; }
    const Activity& activity() const { return *activity_; }

private:
    void work();

    int fd_;
    int wake_;  // an eventfd close() writes to
    std::string peer_;
    Links& links_;
    std::function<void(Channel&)> ended_;
    std::shared_ptr<Activity> activity_ = std::make_shared<Activity>();
    CallContext context_;
    std::atomic<bool> closing_{false};
    void* transport_ = nullptr;  // SVCXPRT*, while libtirpc has the socket
    std::thread worker_;
};

}  // namespace vantrel::server::vxi11
