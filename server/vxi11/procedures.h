// The procedures of the core and abort channels, as rpcgen's dispatch calls
// them (procedures.cpp): each finds what it acts on in the context its
// connection's thread sets around the call, and acts only on the links of
// the connection its request came on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/vxi11/interrupt_channel.h"
#include "server/vxi11/links.h"

namespace vantrel::server::vxi11 {

struct CallContext {
    Links* links = nullptr;
    // The connection: its links are its own and end with it.
    Links::Caller caller;
    // Its transport (SVCXPRT*): a call is taken only from the one its
    // request came on.
    const void* transport = nullptr;
    std::uint16_t abortPort = 0;  // where the abort channel is served (the core's own port)
    // The peer's IPv4 address, host order (0 for IPv6): the only one an
    // interrupt channel may be opened to.
    std::uint32_t peerAddress = 0;
    std::shared_ptr<InterruptChannel> interrupts = std::make_shared<InterruptChannel>();
    // True once the client has closed its connection (the channel's thread,
    // while a call waits).
    std::function<bool()> clientGone;
};

// For the calls made on this thread until the next one; nullptr after.
void SetCallContext(CallContext* context);

// The largest device_write create_link announces, and device_read's chunk.
inline constexpr std::uint32_t maxRecvSize = 256 * 1024;

}  // namespace vantrel::server::vxi11
