#include "server/server.h"

#include <csignal>

#include "server/acceptor.h"
#include "server/admission.h"

namespace vantrel::server {

std::string PeerText(const asio::ip::tcp::endpoint& endpoint) {
    asio::ip::address address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return AddressText({address.to_string(), endpoint.port()});
}

AddressBlock PeerAddressOf(const asio::ip::address& address) {
    if (address.is_v4()) return PeerAddress(address.to_v4().to_bytes().data(), 4);
    return PeerAddress(address.to_v6().to_bytes().data(), 16);
}

Server::Server(asio::io_context& io, const Options& options, scpi::CardOutputs& outputs, scpi::Identity identity,
               std::FILE* log)
    : io_(io), options_(options), outputs_(outputs), identity_(std::move(identity)), log_(log),
      admission_(io), signals_(io, SIGINT, SIGTERM, SIGHUP), listSignal_(io, SIGUSR1), running_(io.get_executor()) {}

Server::~Server() {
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
        log("écoute sur " + AddressText({address.address, acceptor->local_endpoint().port()}));
        acceptors_.push_back(std::move(acceptor));
    }
    if (acceptors_.empty()) return false;
    for (auto& acceptor : acceptors_) accept(*acceptor);
    if (options_.vxi11) {
        scpi::Identity identity = identity_;
        vxi11_ = std::make_unique<Vxi11Server>(io_, options_, outputs_, std::move(identity),
                                               [this](const std::string& text) { log(text); });
        if (vxi11_->start()) vxi11Over_ = false;
        else vxi11_.reset();
    }
    return true;
}

std::vector<std::string> Server::peers() const {
    std::vector<std::string> list;
    for (const auto& connection : connections_) list.push_back(connection->peer());
    return list;
}

std::vector<std::uint16_t> Server::ports() const {
    std::vector<std::uint16_t> list;
    for (const auto& acceptor : acceptors_) list.push_back(acceptor->local_endpoint().port());
    return list;
}

void Server::accept(asio::ip::tcp::acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](std::error_code error, asio::ip::tcp::socket socket) {
        if (stopping_) return;
        if (!error) {
            std::error_code ignored;
            const asio::ip::tcp::endpoint endpoint = socket.remote_endpoint(ignored);
            const std::string peer = PeerText(endpoint);
            if (!options_.allow.allows(PeerAddressOf(endpoint.address()))) {
                refuse(std::move(socket), peer, "adresse hors de --allow");
            } else if (waiting_.size() >= options_.maxClients) {
                refuse(std::move(socket), peer, std::to_string(options_.maxClients) + " clients déjà");
                logConnections();
            } else {
                // In turn: it waits, a little, for a place.
                waiting_.push_back(Waiting{std::move(socket), peer, std::chrono::steady_clock::now()});
                admitWaiting();
            }
        }
        accept(acceptor);
    });
}

std::size_t Server::staying() const {
    std::size_t count = 0;
    for (const auto& connection : connections_) count += connection->closing() ? 0 : 1;
    return count;
}

void Server::admitWaiting() {
    if (stopping_) return;
    const auto now = std::chrono::steady_clock::now();
    // A newcomer gone while it waited takes no place.
    std::erase_if(waiting_, [](Waiting& newcomer) { return LeftWhileWaiting(newcomer.socket.native_handle()); });
    while (!waiting_.empty()) {
        if (staying() >= options_.maxClients) {
            const auto [idle, silent] = SilentLongest(connections_, [](const std::shared_ptr<Connection>& connection) {
                return connection->closing() ? std::nullopt : connection->silentFor();
            });
            if (idle == connections_.end()) break;
            (*idle)->close(YieldReason(silent, waiting_.front().peer));
        }
        Waiting newcomer = std::move(waiting_.front());
        waiting_.pop_front();
        open(std::move(newcomer.socket), newcomer.peer);
    }
    bool refused = false;
    while (!waiting_.empty() && now - waiting_.front().since >= newcomerWait) {
        refuse(std::move(waiting_.front().socket), waiting_.front().peer,
               std::to_string(options_.maxClients) + " clients déjà");
        waiting_.pop_front();
        refused = true;
    }
    if (refused) logConnections();
    if (waiting_.empty() || admissionArmed_) return;
    admissionArmed_ = true;
    admission_.expires_after(admissionSlice);
    admission_.async_wait([this](std::error_code error) {
        admissionArmed_ = false;
        if (!error) admitWaiting();
    });
}

void Server::open(asio::ip::tcp::socket socket, const std::string& peer) {
    std::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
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
    connections_.insert(connection);
    log("connexion de " + peer + " ouverte (" + std::to_string(staying()) + "/" +
        std::to_string(options_.maxClients) + ")");
    connection->start();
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
    std::string list;
    for (const auto& connection : connections_) list += (list.empty() ? "" : ", ") + connection->state();
    log("connexions : " + (list.empty() ? std::string("aucune") : list));
}

void Server::ended(Connection& connection, const std::string& reason) {
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->get() != &connection) continue;
        log("connexion de " + connection.peer() + (reason.empty() ? " fermée" : " coupée : " + reason));
        connections_.erase(it);
        break;
    }
    admitWaiting();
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
        listOnSignal();
    });
}

void Server::stop() {
    if (stopping_) return;
    stopping_ = true;
    admission_.cancel();
    for (auto& acceptor : acceptors_) {
        std::error_code ignored;
        acceptor->close(ignored);
    }
    for (Waiting& newcomer : waiting_) {
        std::error_code ignored;
        newcomer.socket.close(ignored);
    }
    waiting_.clear();
    // Each ends its acquisition and its thread, then reports its end.
    for (const auto& connection : std::set(connections_)) connection->close();
    if (vxi11_) {
        vxi11_->stop([this] {
            vxi11Over_ = true;
            if (connections_.empty()) finish();
        });
    }
    if (connections_.empty() && vxi11Over_) finish();
}

// Nothing left to wait for: io.run() returns.
void Server::finish() {
    signals_.cancel();
    listSignal_.cancel();
    if (guardianWatch_) {
        std::error_code ignored;
        guardianWatch_->cancel(ignored);
    }
    running_.reset();
}

void Server::watchGuardian(OutputGuardian& guardian) {
    guardian_ = &guardian;
    guardianWatch_ = std::make_unique<asio::posix::stream_descriptor>(io_, guardian.descriptor());
    waitForGuardian();
}

void Server::waitForGuardian() {
    guardianWatch_->async_wait(asio::posix::stream_descriptor::wait_read, [this](std::error_code error) {
        if (error || stopping_) return;
        if (!guardian_->gone()) {
            waitForGuardian();
            return;
        }
        if (guardian_->normalEndTold()) return;
        guardianGoneSaid_ = true;
        log(guardian_->goneText());
    });
}

}  // namespace vantrel::server
