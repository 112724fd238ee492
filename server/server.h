// The listening sockets, the connections and the end on a signal.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "card/output_guardian.h"
#include "scpi/card_outputs.h"
#include "server/admission.h"
#include "server/connection_manager.h"
#include "server/options.h"
#include "server/vxi11_server.h"

namespace vantrel::server {

class Server {
public:
    Server(asio::io_context& io, const Options& options, scpi::CardOutputs& outputs, scpi::Identity identity,
           std::FILE* log);
    ~Server();

    // Opens every listening socket, logs "écoute sur ..." for each with its
    // port. Returns false (after saying why) when an address named with
    // --listen cannot be opened, or none of the default ones. VXI-11 follows
    // on the same addresses, unless --no-vxi11; its failure only is said.
    bool listen();
    // The VXI-11 port, 0 when VXI-11 is not served.
    std::uint16_t vxi11Port() const { return vxi11_ ? vxi11_->port() : 0; }
    // SIGINT, SIGTERM, SIGHUP: stop accepting, end the acquisitions, close
    // the connections; io.run() returns once they are all over. SIGUSR1:
    // the connections listed in the log, as when a client is one too many.
    void stopOnSignals();
    void stop();
    // Logs, as soon as it happens, that the outputs' guardian has ended: a
    // death of the server would then leave the outputs as they are.
    void watchGuardian(OutputGuardian& guardian);
    bool guardianGoneSaid() const { return guardianGoneSaid_; }
    // The raw socket clients' addresses (on the network thread).
    std::vector<std::string> peers() const;
    // The ports listened on, in the order of the addresses (after listen()).
    std::vector<std::uint16_t> ports() const;

private:
    void accept(asio::ip::tcp::acceptor& acceptor);
    void open(asio::ip::tcp::socket socket, const std::string& peer);
    // The newcomers waiting get the places free or given up by the client
    // silent longest with nothing going (admission.h); those waiting too
    // long are refused.
    void admitWaiting();
    void refuse(asio::ip::tcp::socket socket, const std::string& peer, const std::string& why);
    // "connexions : 127.0.0.1:40000 (silencieuse depuis 12 s), ..."
    void logConnections();
    void listOnSignal();
    void ended(Connection& connection, const std::string& reason);
    void log(const std::string& text);
    void waitForGuardian();
    void finish();

    asio::io_context& io_;
    const Options& options_;
    scpi::CardOutputs& outputs_;
    scpi::Identity identity_;
    std::FILE* log_;
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
    ConnectionManager connections_;
    AdmissionQueue waiting_;
    asio::steady_timer admission_;
    bool admissionArmed_ = false;
    std::unique_ptr<Vxi11Server> vxi11_;
    bool vxi11Over_ = true;
    asio::signal_set signals_;
    asio::signal_set listSignal_;
    // Keeps io.run() going until the last connection has reported its end
    // (a connection's thread posts that report after its socket is closed).
    asio::executor_work_guard<asio::io_context::executor_type> running_;
    bool stopping_ = false;
    OutputGuardian* guardian_ = nullptr;
    // Watches the guardian's socket, which the guardian keeps owning.
    std::unique_ptr<asio::posix::stream_descriptor> guardianWatch_;
    bool guardianGoneSaid_ = false;
};

// "127.0.0.1:40000" or "[::1]:40000"; an IPv4 peer on an IPv6 socket in its
// IPv4 form.
std::string PeerText(const asio::ip::tcp::endpoint& endpoint);
// The bytes --allow compares: the scope of a link-local address left out,
// an IPv4-mapped address as its IPv4 one.
AddressBlock PeerAddressOf(const asio::ip::address& address);

}  // namespace vantrel::server
