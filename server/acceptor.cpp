/*
 * Opens a listening TCP socket in steps that each run only while error is clear, so the first
 * failure is the one reported.
 */
#include "server/acceptor.h"

namespace vantrel::server {

std::unique_ptr<asio::ip::tcp::acceptor> OpenAcceptor(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint,
                                                      std::error_code& error) {
    auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(io);
    // An error already set on entry skips every step and gives null.
    if (!error) acceptor->open(endpoint.protocol(), error);
    if (!error) acceptor->set_option(asio::socket_base::reuse_address(true), error);
    // Must precede bind(); it leaves the same port free for a separate IPv4 acceptor.
    if (!error && endpoint.address().is_v6()) acceptor->set_option(asio::ip::v6_only(true), error);
    if (!error) acceptor->bind(endpoint, error);
    if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error) acceptor.reset();
    return acceptor;
}

}  // namespace vantrel::server
