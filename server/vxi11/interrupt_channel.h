// The interrupt channel of one client connection: the client serves
// DEVICE_INTR, and the server calls device_intr_srq on it when a link
// whose service requests are enabled raises RQS. It connects only to the
// address the client's own connection comes from.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace vantrel::server::vxi11 {

class InterruptChannel {
public:
    InterruptChannel() = default;
    ~InterruptChannel();
    InterruptChannel(const InterruptChannel&) = delete;
    InterruptChannel& operator=(const InterruptChannel&) = delete;

    // An error code: 0, 29 when open already, 8 for UDP, 21 when it
    // cannot be reached.
    int open(std::uint32_t address, std::uint16_t port, unsigned long program, unsigned long version, bool tcp);
    // 0, or 6 when none is open.
    int close();
    // device_intr_srq(handle), sent without waiting for an answer (any thread).
    void serviceRequest(const std::string& handle);

private:
    std::mutex mutex_;
    void* client_ = nullptr;  // CLIENT*
};

}  // namespace vantrel::server::vxi11
