/*
 * Serves VXI-11 clients over TCP: start() opens an acceptor per listen address on one shared port,
 * registers that port with rpcbind, then accepts. A connection that passes the --allow and count
 * checks leaves asio as a bare descriptor and becomes a vxi11::Channel kept in channels_. Its end
 * is posted back to io_, where ended() joins and erases it. stop() closes acceptors, links and
 * channels; the last ended() then unregisters and calls done.
 */
#include "server/vxi11_server.h"

#include <netinet/in.h>

#include "rpc/device_link.h"
#include "server/acceptor.h"
#include "server/server.h"

namespace vantrel::server {

namespace {

// Each client holds a core and an abort connection.
constexpr std::size_t connectionsPerLink = 2;

// Maps both programs, version 1, to the same port. The result covers the pmap_set calls, the IPv4
// side; the tcp6 entry is skipped when netconfig has none and does not change it.
bool RpcbindSet(std::uint16_t port, bool v6) {
    bool done = true;
    for (const rpcprog_t program : {rpcprog_t{DEVICE_CORE}, rpcprog_t{DEVICE_ASYNC}}) {
        // A registration left by a server that died goes first.
        rpcb_unset(program, 1, nullptr);
        done = done && pmap_set(program, 1, IPPROTO_TCP, port);
        if (v6) {
            if (netconfig* tcp6 = getnetconfigent("tcp6")) {
                sockaddr_in6 any{};
                any.sin6_family = AF_INET6;
                any.sin6_port = htons(port);
                netbuf address{sizeof any, sizeof any, &any};
                rpcb_set(program, 1, tcp6, &address);
                freenetconfigent(tcp6);
            }
        }
    }
    return done;
}

}  // namespace

Vxi11Server::Vxi11Server(asio::io_context& io, const Options& options, scpi::CardOutputs& outputs,
                         scpi::Identity identity, Log log)
    : io_(io), options_(options), log_(log), links_(outputs, std::move(identity), options.maxClients, vxi11::LinkLimits{}, log) {}

Vxi11Server::~Vxi11Server() {
    // All channels are closed before the first is joined, so that they wind down together. The
    // joins come before links_ is destroyed, which the channels were given.
    links_.stopAll();
    for (auto& [key, channel] : channels_) channel->close();
    for (auto& [key, channel] : channels_) channel->join();
    unregister();
}

bool Vxi11Server::start() {
    bool v6 = false;
    for (const ListenAddress& address : options_.listen) {
        std::error_code error;
        // One port for every address: the one rpcbind gives out.
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address.address, error), port_);
        auto acceptor = OpenAcceptor(io_, endpoint, error);
        if (error) {
            log_("VXI-11 : écoute impossible sur " + AddressText({address.address, port_}) + " : " + error.message());
            continue;
        }
        // When port_ is 0 the system picks a port at the first bind; later addresses then ask for
        // that same number.
        port_ = acceptor->local_endpoint().port();
        v6 = v6 || endpoint.address().is_v6();
        acceptors_.push_back(std::move(acceptor));
    }
    if (acceptors_.empty()) return false;
    if (!RpcbindSet(port_, v6)) {
        log_("VXI-11 non servi : rpcbind ne répond pas (sockets bruts seulement)");
        unregister();
        acceptors_.clear();
        return false;
    }
    registered_ = true;
    for (const ListenAddress& address : options_.listen)
        log_("VXI-11 sur " + AddressText({address.address, port_}) + " (TCPIP::hôte::INSTR)");
    for (auto& acceptor : acceptors_) accept(*acceptor);
    return true;
}

void Vxi11Server::unregister() {
    // A second call does nothing: the destructor comes here again after stop() and must not remove
    // what another server has registered since.
    if (!registered_) return;
    registered_ = false;
    rpcb_unset(DEVICE_CORE, 1, nullptr);
    rpcb_unset(DEVICE_ASYNC, 1, nullptr);
}

void Vxi11Server::accept(asio::ip::tcp::acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](std::error_code error, asio::ip::tcp::socket socket) {
        if (stopping_) return;
        if (!error) {
            std::error_code ignored;
            const asio::ip::tcp::endpoint endpoint = socket.remote_endpoint(ignored);
            const std::string peer = PeerText(endpoint);
            // With maxClients at 4, the ninth connection is refused. A channel counts until
            // ended() has erased it.
            const std::size_t most = options_.maxClients * connectionsPerLink;
            if (!options_.allow.allows(PeerAddressOf(endpoint.address())) || channels_.size() >= most) {
                log_("connexion VXI-11 de " + peer + " refusée : " +
                     (channels_.size() >= most ? std::to_string(most) + " connexions déjà" : "adresse hors de --allow"));
                socket.close(ignored);
            } else {
                const int fd = socket.release(ignored);
                // ended() joins and destroys the channel, which cannot be done inside the
                // channel's own callback, so the call is deferred to io_.
                auto channel = std::make_unique<vxi11::Channel>(fd, peer, links_, [this](vxi11::Channel& c) {
                    asio::post(io_, [this, &c] { ended(c); });
                });
                // Taken before the move empties the pointer. The channel is in the map before it
                // starts, so that even an immediate end finds it.
                vxi11::Channel& started = *channel;
                channels_.emplace(&started, std::move(channel));
                started.start();
            }
        }
        accept(acceptor);
    });
}

void Vxi11Server::ended(vxi11::Channel& channel) {
    const auto found = channels_.find(&channel);
    if (found == channels_.end()) return;
    found->second->join();
    channels_.erase(found);
    if (stopping_ && channels_.empty() && done_) {
        unregister();
        std::exchange(done_, nullptr)();
    }
}

// With no channel left, done runs before this returns; otherwise ended() calls it. A second call
// returns without using its done.
void Vxi11Server::stop(std::function<void()> done) {
    if (stopping_) return;
    stopping_ = true;
    for (auto& acceptor : acceptors_) {
        std::error_code ignored;
        acceptor->close(ignored);
    }
    links_.stopAll();
    for (auto& [key, channel] : channels_) channel->close();
    if (channels_.empty()) {
        unregister();
        done();
    } else {
        done_ = std::move(done);
    }
}

}  // namespace vantrel::server
