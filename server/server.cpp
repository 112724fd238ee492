/*
 * Accepts TCP clients on the configured addresses, admits them within maxClients, and winds
 * everything down in order on a signal. An accepted socket goes from accept() into waiting_, and
 * admitWaiting() then passes it to open() or refuse(); ended() calls admitWaiting() again when a
 * connection is over. Once stopping_ is set, the accept, admission and guardian handlers do
 * nothing more. finish() runs when connections_ is empty and vxi11Over_ is true, and until then
 * running_ keeps io.run() from returning.
 */
#include "server/server.h"

#include <csignal>

#include "server/acceptor.h"

namespace vantrel::server {

std::string PeerText(const asio::ip::tcp::endpoint& endpoint) {
    asio::ip::address address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return AddressText({address.to_string(), endpoint.port()});
}

AddressBlock PeerAddressOf(const asio::ip::address& address) {
    // to_bytes() gives a temporary array that lives until the end of this statement, so the
    // pointer is good only during the call; the result holds its own bytes.
    if (address.is_v4()) return PeerAddress(address.to_v4().to_bytes().data(), 4);
    return PeerAddress(address.to_v6().to_bytes().data(), 16);
}

// options and outputs are kept by reference and must outlive the server. The signal sets catch
// their signals from construction on: one that arrives before stopOnSignals() is held by asio
// until the wait begins.
Server::Server(asio::io_context& io, const Options& options, scpi::CardOutputs& outputs, scpi::Identity identity,
               std::FILE* log)
    : io_(io), options_(options), outputs_(outputs), identity_(std::move(identity)), log_(log),
      admission_(io), signals_(io, SIGINT, SIGTERM, SIGHUP), listSignal_(io, SIGUSR1), running_(io.get_executor()) {}

Server::~Server() {
    // The descriptor belongs to the guardian. release() gives it up unclosed, where the
    // stream_descriptor's own destructor would close it.
    if (guardianWatch_) guardianWatch_->release();
}

void Server::log(const std::string& text) {
    std::fprintf(log_, "%s : %s\n", programName, text.c_str());
    std::fflush(log_);
}

bool Server::listen() {
    for (const ListenAddress& address : options_.listen) {
        std::error_code error;
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address.address, error), address.port);
        auto acceptor = OpenAcceptor(io_, endpoint, error);
        if (error) {
            log("écoute impossible sur " + AddressText(address) + " : " + error.message());
            // A machine without IPv6 still serves 127.0.0.1 by default; an
            // address named with --listen must be served.
            if (options_.listenNamed) return false;
            continue;
        }
        if (!IsLoopback(address.address))
            log("attention : quiconque atteint " + AddressText(address) + " commande les sorties de la carte");
        // The port comes from the socket itself, since a requested port 0 is replaced by one the
        // system picks.
        log("écoute sur " + AddressText({address.address, acceptor->local_endpoint().port()}));
        acceptors_.push_back(std::move(acceptor));
    }
    if (acceptors_.empty()) return false;
    // Accepting starts only after the whole list has been gone through, so a named address that
    // fails ends listen() before any client is taken.
    for (auto& acceptor : acceptors_) accept(*acceptor);
    if (options_.vxi11) {
        scpi::Identity identity = identity_;
        vxi11_ = std::make_unique<Vxi11Server>(io_, options_, outputs_, std::move(identity),
                                               [this](const std::string& text) { log(text); });
        // vxi11Over_ starts out true and turns false only here, so a VXI-11 server that did not
        // start is never waited for in stop().
        if (vxi11_->start()) vxi11Over_ = false;
        else vxi11_.reset();
    }
    return true;
}

std::vector<std::string> Server::peers() const { return connections_.peers(); }

std::vector<std::uint16_t> Server::ports() const {
    std::vector<std::uint16_t> list;
    for (const auto& acceptor : acceptors_) list.push_back(acceptor->local_endpoint().port());
    return list;
}

void Server::accept(asio::ip::tcp::acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](std::error_code error, asio::ip::tcp::socket socket) {
        // stop() closes the acceptors, which completes this wait with an error; returning here
        // ends the chain of accepts.
        if (stopping_) return;
        if (!error) {
            std::error_code ignored;
            const asio::ip::tcp::endpoint endpoint = socket.remote_endpoint(ignored);
            const std::string peer = PeerText(endpoint);
            // On the two refusing verdicts the socket is still held here, and is moved on into
            // refuse().
            switch (waiting_.offer(socket, peer, PeerAddressOf(endpoint.address()), options_.allow,
                                   options_.maxClients)) {
            case AdmissionQueue::Verdict::outsideAllow: refuse(std::move(socket), peer, "adresse hors de --allow"); break;
            case AdmissionQueue::Verdict::full:
                refuse(std::move(socket), peer, std::to_string(options_.maxClients) + " clients déjà");
                logConnections();
                break;
            case AdmissionQueue::Verdict::waits: admitWaiting(); break;
            }
        }
        // One async_accept takes one connection, so it is armed again after each, a failed one
        // included.
        accept(acceptor);
    });
}

void Server::admitWaiting() {
    if (stopping_) return;
    const std::size_t refused = waiting_.admit({
        options_.maxClients,
        [this] { return connections_.staying(); },
        [this](const std::string& newcomer) { return connections_.yieldTo(newcomer); },
        [this](AdmissionQueue::Newcomer& newcomer) { open(std::move(newcomer.socket), newcomer.peer); },
        [this](AdmissionQueue::Newcomer& newcomer) {
            refuse(std::move(newcomer.socket), newcomer.peer, std::to_string(options_.maxClients) + " clients déjà");
        },
    });
    if (refused > 0) logConnections();
    // One timer wait at a time: calls from accept() and ended() would otherwise push the expiry
    // back and cancel the wait under way.
    if (waiting_.empty() || admissionArmed_) return;
    admissionArmed_ = true;
    admission_.expires_after(admissionSlice);
    admission_.async_wait([this](std::error_code error) {
        // Cleared before admitWaiting(), which would otherwise find the timer armed and not start
        // the next slice.
        admissionArmed_ = false;
        if (!error) admitWaiting();
    });
}

void Server::open(asio::ip::tcp::socket socket, const std::string& peer) {
    std::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    // A copy for each connection, because the failure callback and the client name differ from one
    // to the next.
    scpi::Identity identity = identity_;
    // A card failure is said once, with the client's address.
    identity.onCardFailure = [this, peer](const std::string& entry) { log(peer + " : " + entry); };
    identity.client = peer;
    ConnectionLimits limits;
    limits.stallLimit = options_.writeTimeout;
    limits.idleLimit = options_.idleTimeout;
    auto connection = std::make_shared<Connection>(
        std::move(socket), peer, outputs_, std::move(identity), limits,
        [this](Connection& c, const std::string& reason) { ended(c, reason); });
    // The new connection is not in connections_ yet, hence the + 1: with two staying and
    // maxClients at 8, this logs (3/8).
    log("connexion de " + peer + " ouverte (" + std::to_string(connections_.staying() + 1) + "/" +
        std::to_string(options_.maxClients) + ")");
    connections_.start(std::move(connection));
}

void Server::refuse(asio::ip::tcp::socket socket, const std::string& peer, const std::string& why) {
    log("connexion de " + peer + " refusée : " + why);
    // Closed with nothing written: no answer a client could take for its
    // query's.
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

void Server::logConnections() {
    log("connexions : " + connections_.list());
}

void Server::ended(Connection& connection, const std::string& reason) {
    if (connections_.remove(connection))
        log("connexion de " + connection.peer() + (reason.empty() ? " fermée" : " coupée : " + reason));
    // The freed place is offered at once, without waiting for the timer's next slice.
    admitWaiting();
    // During a stop, the last connection to end finishes the server, unless VXI-11 is still
    // closing; its callback in stop() then does it.
    if (stopping_ && connections_.empty() && vxi11Over_) finish();
}

void Server::stopOnSignals() {
    signals_.async_wait([this](std::error_code error, int) {
        if (!error) stop();
    });
    listOnSignal();
}

void Server::listOnSignal() {
    listSignal_.async_wait([this](std::error_code error, int) {
        if (error || stopping_) return;
        logConnections();
        // A wait serves one signal, so it is armed again for the next SIGUSR1.
        listOnSignal();
    });
}

void Server::stop() {
    if (stopping_) return;
    // Set before anything is closed, so that the handlers these closings set off see it and start
    // nothing new.
    stopping_ = true;
    admission_.cancel();
    for (auto& acceptor : acceptors_) {
        std::error_code ignored;
        acceptor->close(ignored);
    }
    waiting_.closeAll();
    connections_.closeAll();
    if (vxi11_) {
        vxi11_->stop([this] {
            vxi11Over_ = true;
            if (connections_.empty()) finish();
        });
    }
    // With no client and no VXI-11 server running, no later callback would call finish(), so it is
    // done here.
    if (connections_.empty() && vxi11Over_) finish();
}

// Nothing left to wait for: io.run() returns.
void Server::finish() {
    // A pending wait counts as work for io.run() just as running_ does, so each has to be
    // cancelled too.
    signals_.cancel();
    listSignal_.cancel();
    if (guardianWatch_) {
        std::error_code ignored;
        guardianWatch_->cancel(ignored);
    }
    running_.reset();
}

void Server::watchGuardian(OutputGuardian& guardian) {
    // Only the pointer is kept: the guardian must outlive the watch.
    guardian_ = &guardian;
    guardianWatch_ = std::make_unique<asio::posix::stream_descriptor>(io_, guardian.descriptor());
    waitForGuardian();
}

void Server::waitForGuardian() {
    guardianWatch_->async_wait(asio::posix::stream_descriptor::wait_read, [this](std::error_code error) {
        if (error || stopping_) return;
        // Readable does not by itself mean gone; in that case the watch goes on.
        if (!guardian_->gone()) {
            waitForGuardian();
            return;
        }
        // An announced end is not logged, and neither way out below waits again, so the loss is
        // said at most once.
        if (guardian_->normalEndTold()) return;
        guardianGoneSaid_ = true;
        log(guardian_->goneText());
    });
}

}  // namespace vantrel::server
