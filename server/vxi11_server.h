// VXI-11 beside the raw socket: one TCP port, on the addresses the raw
// socket listens on and behind the same --allow, serving the core and
// abort channels, registered with the system's rpcbind so that a client's
// portmapper query finds it. Without rpcbind, it says so once and is not
// served; the raw socket goes on. Its connections are counted and reaped
// as the raw socket's are (admission.h): when every place is taken, the one
// silent longest with nothing going gives its place to a newcomer, and
// --idle-timeout ends those silent for so long.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scpi/card_outputs.h"
#include "scpi/session.h"
#include "server/admission.h"
#include "server/options.h"
#include "server/vxi11/channel.h"
#include "server/vxi11/links.h"

namespace vantrel::server {

class Vxi11Server {
public:
    using Log = std::function<void(const std::string&)>;
    Vxi11Server(asio::io_context& io, const Options& options, scpi::CardOutputs& outputs, scpi::Identity identity,
                Log log);
    ~Vxi11Server();

    // Listens and registers with rpcbind; false (said once) when VXI-11
    // is not served.
    bool start();
    // Ends every link and connection and unregisters; done is called on the
    // network thread once all are over.
    void stop(std::function<void()> done);
    std::uint16_t port() const { return port_; }

private:
    void accept(asio::ip::tcp::acceptor& acceptor);
    void start(asio::ip::tcp::socket socket, const std::string& peer);
    // The newcomers waiting get the places free or given up; those waiting
    // too long are refused.
    void admitWaiting();
    // The connections that stay (not closing).
    std::size_t staying() const;
    // The channel silent longest with nothing going, or nothing.
    vxi11::Channel* silentLongest(std::chrono::steady_clock::duration& silent);
    void dismiss(vxi11::Links::Owner owner, const std::string& reason);
    void watch();
    void endSilent();
    void ended(vxi11::Channel& channel);
    bool registerWithRpcbind();
    void unregister();

    asio::io_context& io_;
    const Options& options_;
    Log log_;
    vxi11::Links links_;
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
    std::map<vxi11::Channel*, std::unique_ptr<vxi11::Channel>> channels_;
    AdmissionQueue waiting_;
    // While newcomers wait, or with --idle-timeout: looks at the channels.
    asio::steady_timer watch_;
    bool watching_ = false;
    vxi11::Links::Owner nextOwner_ = 1;
    std::uint16_t port_ = 0;
    bool registered_ = false;
    bool stopping_ = false;
    std::function<void()> done_;
};

}  // namespace vantrel::server
