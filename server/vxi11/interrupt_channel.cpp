/*
 * Keeps at most one TCP client handle and sends service requests over it. open() makes the handle,
 * close() or the destructor destroys it, and a null client_ means that none is open. mutex_ is
 * held through the RPC library's calls, so a handle is not destroyed while a request is going out
 * on it.
 */
#include "server/vxi11/interrupt_channel.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "rpc/device_link.h"
#include "server/vxi11/device_link.h"

namespace vantrel::server::vxi11 {

InterruptChannel::~InterruptChannel() { close(); }

int InterruptChannel::open(std::uint32_t address, std::uint16_t port, unsigned long program, unsigned long version,
                           bool tcp) {
    const std::lock_guard lock(mutex_);
    if (client_ != nullptr) return error::channelAlreadyEstablished;
    if (!tcp) return error::notSupported;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    int socket = RPC_ANYSOCK;
    // RPC_ANYSOCK has the library open the socket itself, and clnt_destroy() then closes it.
    CLIENT* client = clnttcp_create(&to, program, version, &socket, 0, 0);
    if (client == nullptr) return error::invalidAddress;
    client_ = client;
    return error::none;
}

int InterruptChannel::close() {
    const std::lock_guard lock(mutex_);
    if (client_ == nullptr) return error::channelNotEstablished;
    clnt_destroy(static_cast<CLIENT*>(client_));
    client_ = nullptr;
    return error::none;
}

void InterruptChannel::serviceRequest(const std::string& handle) {
    const std::lock_guard lock(mutex_);
    if (client_ == nullptr) return;
    Device_SrqParms parameters{};
    parameters.handle.handle_len = static_cast<u_int>(handle.size());
    parameters.handle.handle_val = const_cast<char*>(handle.data());
    // A zero time-out: the call is sent and no answer awaited, as the
    // channel's clients expect.
    const timeval none{0, 0};
    // A zero wait can end in a time-out status though the call went out, so the result is not
    // looked at.
    clnt_call(static_cast<CLIENT*>(client_), device_intr_srq, reinterpret_cast<xdrproc_t>(xdr_Device_SrqParms),
              reinterpret_cast<char*>(&parameters), reinterpret_cast<xdrproc_t>(xdr_void), nullptr, none);
}

}  // namespace vantrel::server::vxi11
