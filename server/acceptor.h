// A listening socket as both of the server's protocols open it: the
// address reusable at once after a restart, an IPv6 one for IPv6 alone.
#pragma once

#include <asio.hpp>

#include <memory>
#include <system_error>

namespace vantrel::server {

// The acceptor listening on endpoint, or nothing with error set.
std::unique_ptr<asio::ip::tcp::acceptor> OpenAcceptor(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint,
                                                      std::error_code& error);

}  // namespace vantrel::server
