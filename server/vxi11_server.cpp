/*
 * Serves VXI-11 on one shared TCP port registered with rpcbind and gives each admitted connection
 * a channel of its own. An accepted socket passes through the admission queue, then becomes an
 * entry of channels_ under an owner number that ties it to its links. Channels and links report
 * back by posting to the io_context, so their reports are handled on its thread. A closed channel
 * stays in the map until ended() has joined it, and stop() reports completion once the map is
 * empty.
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

// The pmap_set results alone decide the return value: a missing tcp6 entry or a failed rpcb_set
// does not change it.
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
    : io_(io), options_(options), log_(log),
      links_(outputs, std::move(identity), options.maxClients, vxi11::LinkLimits{}, log,
             [this](vxi11::Links::Owner owner, const std::string& reason) {
                 // Posting leaves the closing to the network thread; owner and reason are captured
                 // by value because the caller's may be gone by then.
                 asio::post(io_, [this, owner, reason] { dismiss(owner, reason); });
             }),
      watch_(io) {}

Vxi11Server::~Vxi11Server() {
    watch_.cancel();
    links_.stopAll();
    // Every channel is told to close before the first join, so their threads wind down together,
    // not one after another.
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
        // port_ starts at 0, so the first address that opens takes a port chosen by the system and
        // the later ones ask for the same: if the first gets 40123, the second asks for 40123.
        port_ = acceptor->local_endpoint().port();
        v6 = v6 || endpoint.address().is_v6();
        acceptors_.push_back(std::move(acceptor));
    }
    if (acceptors_.empty()) return false;
    // The port is known only after listening, and accepting starts only after this succeeds, so no
    // client is taken without rpcbind.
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

// ended(), stop() and the destructor can each come here; the flag lets one call through. The unset
// goes by program number, so a repeat could remove a registration made since by another server.
void Vxi11Server::unregister() {
    if (!registered_) return;
    registered_ = false;
    rpcb_unset(DEVICE_CORE, 1, nullptr);
    rpcb_unset(DEVICE_ASYNC, 1, nullptr);
}

void Vxi11Server::accept(asio::ip::tcp::acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](std::error_code error, asio::ip::tcp::socket socket) {
        // Closing an acceptor completes its pending accept with an error; returning here keeps the
        // handler from accepting on it again.
        if (stopping_) return;
        if (!error) {
            std::error_code ignored;
            const asio::ip::tcp::endpoint endpoint = socket.remote_endpoint(ignored);
            const std::string peer = PeerText(endpoint);
            const std::size_t most = options_.maxClients * connectionsPerLink;
            switch (waiting_.offer(socket, peer, PeerAddressOf(endpoint.address()), options_.allow, most)) {
            case AdmissionQueue::Verdict::outsideAllow:
                log_("connexion VXI-11 de " + peer + " refusée : adresse hors de --allow");
                socket.close(ignored);
                break;
            case AdmissionQueue::Verdict::full:
                log_("connexion VXI-11 de " + peer + " refusée : " + std::to_string(most) + " connexions déjà");
                socket.close(ignored);
                break;
            case AdmissionQueue::Verdict::waits: admitWaiting(); break;
            }
        }
        accept(acceptor);
    });
}

void Vxi11Server::start(asio::ip::tcp::socket socket, const std::string& peer) {
    std::error_code ignored;
    // release() takes the descriptor out of the asio socket, whose destructor then leaves it open
    // for the channel.
    const int fd = socket.release(ignored);
    auto channel = std::make_unique<vxi11::Channel>(fd, peer, nextOwner_++, links_, [this](vxi11::Channel& c) {
        asio::post(io_, [this, &c] { ended(c); });
    });
    // The reference is taken before the pointer moves into the map, and the channel is in the map
    // before it starts, so ended() finds it however soon it finishes.
    vxi11::Channel& started = *channel;
    channels_.emplace(&started, std::move(channel));
    started.start();
}

// A closing channel holds no place, though it stays in channels_ until joined: 8 entries with 2
// closing give 6.
std::size_t Vxi11Server::staying() const {
    std::size_t count = 0;
    for (const auto& [key, channel] : channels_) count += channel->closing() ? 0 : 1;
    return count;
}

vxi11::Channel* Vxi11Server::silentLongest(std::chrono::steady_clock::duration& silent) {
    const auto [chosen, longest] = SilentLongest(channels_, [this](const auto& entry) {
        const vxi11::Channel& channel = *entry.second;
        // An empty value rules the channel out: it is closing, has no silence to report, or its
        // links are not idle.
        std::optional<std::chrono::steady_clock::duration> quiet;
        if (!channel.closing()) quiet = channel.activity().silentFor();
        if (quiet && !links_.idle(channel.owner())) quiet.reset();
        return quiet;
    });
    if (chosen == channels_.end()) return nullptr;
    silent = longest;
    return chosen->second.get();
}

void Vxi11Server::admitWaiting() {
    if (stopping_) return;
    const std::size_t most = options_.maxClients * connectionsPerLink;
    waiting_.admit({
        most,
        [this] { return staying(); },
        [this](const std::string& newcomer) {
            std::chrono::steady_clock::duration silent{};
            vxi11::Channel* idle = silentLongest(silent);
            if (idle == nullptr) return false;
            const std::string reason = YieldReason(silent, newcomer);
            // Its links go at once: the newcomer may take their place too.
            links_.destroyOwnedBy(idle->owner());
            log_("connexion VXI-11 de " + idle->peer() + " coupée : " + reason);
            idle->close();
            return true;
        },
        [this](AdmissionQueue::Newcomer& newcomer) { start(std::move(newcomer.socket), newcomer.peer); },
        [this, most](AdmissionQueue::Newcomer& newcomer) {
            log_("connexion VXI-11 de " + newcomer.peer + " refusée : " + std::to_string(most) + " connexions déjà");
            std::error_code ignored;
            newcomer.socket.close(ignored);
        },
    });
    watch();
}

// Ticks while newcomers wait, and with --idle-timeout while channels live.
void Vxi11Server::watch() {
    if (watching_ || stopping_) return;
    if (waiting_.empty() && (options_.idleTimeout.count() == 0 || channels_.empty())) return;
    watching_ = true;
    watch_.expires_after(admissionSlice);
    watch_.async_wait([this](std::error_code error) {
        // Cleared before admitWaiting(), whose call to watch() would otherwise find the flag set
        // and arm no further tick.
        watching_ = false;
        if (error || stopping_) return;
        // Silent channels go first, so that their places can serve the newcomers admitted in the
        // same tick.
        endSilent();
        admitWaiting();
    });
}

void Vxi11Server::endSilent() {
    if (options_.idleTimeout.count() == 0) return;
    for (auto& [key, channel] : channels_) {
        if (channel->closing()) continue;
        const auto silent = channel->activity().silentFor();
        if (!silent || *silent < options_.idleTimeout || !links_.idle(channel->owner())) continue;
        log_("connexion VXI-11 de " + channel->peer() + " coupée : silencieuse depuis " +
             std::to_string(options_.idleTimeout.count() / 1000) + " s");
        links_.destroyOwnedBy(channel->owner());
        channel->close();
    }
}

void Vxi11Server::dismiss(vxi11::Links::Owner owner, const std::string& reason) {
    for (auto& [key, channel] : channels_) {
        // The match is by number, since the channel may have ended between the post and this call;
        // then nothing is closed.
        if (channel->owner() != owner || channel->closing()) continue;
        log_("connexion VXI-11 de " + channel->peer() + " coupée : " + reason);
        channel->close();
    }
    admitWaiting();
}

void Vxi11Server::ended(vxi11::Channel& channel) {
    const auto found = channels_.find(&channel);
    if (found == channels_.end()) return;
    // This runs on the network thread because a thread cannot join itself. The join must precede
    // the erase, which destroys the channel.
    found->second->join();
    channels_.erase(found);
    admitWaiting();
    if (stopping_ && channels_.empty() && done_) {
        unregister();
        std::exchange(done_, nullptr)();
    }
}

void Vxi11Server::stop(std::function<void()> done) {
    if (stopping_) return;
    // Set first, so that accept and timer handlers already queued see it and do nothing.
    stopping_ = true;
    watch_.cancel();
    for (auto& acceptor : acceptors_) {
        std::error_code ignored;
        acceptor->close(ignored);
    }
    waiting_.closeAll();
    links_.stopAll();
    for (auto& [key, channel] : channels_) channel->close();
    // With no channel left, no ended() will come to call done, so it is called here, before stop()
    // returns.
    if (channels_.empty()) {
        unregister();
        done();
    } else {
        done_ = std::move(done);
    }
}

}  // namespace vantrel::server
