// Sequences of VXI-11 calls through the server's own procedures, as rpcgen's
// dispatch calls them, on the simulated card: three client connections,
// each with its core and its abort channel, the links they create, the
// instrument's lock among them. Each call is five bytes and its data:
//   procedure, connection, link, flags, timeout[, length, bytes...]
// The link byte picks one of the connection's links (below 0x80, in the
// order they came), else another's or none (an id of the byte itself). The
// timeouts (lock and I/O) are at most 31 ms, so that every wait is bounded;
// a read gives its answer up once the input has had 200 ms, as for a client
// gone. Whatever the calls, each returns an answer, and the links end with
// their connections.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/simulated_card_backend.h"
#include "rpc/device_link.h"
#include "scpi/card_outputs.h"
#include "scpi/readings_memory.h"
#include "server/vxi11/links.h"
#include "server/vxi11/procedures.h"

namespace vx = vantrel::server::vxi11;

namespace {

constexpr int connections = 3;
// Every connection may fill its share without the links being full: a
// newcomer to full links waits seconds for an idle connection's.
constexpr std::size_t maxLinks = 6;

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return position_ < size_; }
    std::uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }
    std::string text(std::size_t length) {
        length = std::min(length, size_ - position_);
        std::string taken(reinterpret_cast<const char*>(data_ + position_), length);
        position_ += length;
        return taken;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

struct Client {
    SVCXPRT* core;  // never dereferenced: only compared, as the dispatch's
    SVCXPRT* abort;
    vx::CallContext coreContext;
    vx::CallContext abortContext;
    std::vector<long> links;
};

class Calls {
public:
    Calls(const std::uint8_t* data, std::size_t size)
        : bytes_(data, size),
          links_(outputs_, Identity(), maxLinks, vx::LinkLimits{4096, 8192, 8192}, [](const std::string&) {}) {
        for (int i = 0; i < connections; ++i) {
            Client& client = clients_[i];
            client.core = reinterpret_cast<SVCXPRT*>(&transports_[2 * i]);
            client.abort = reinterpret_cast<SVCXPRT*>(&transports_[2 * i + 1]);
            const std::string host(4, static_cast<char>(i + 1));
            for (vx::CallContext* context : {&client.coreContext, &client.abortContext}) {
                context->links = &links_;
                context->caller = {static_cast<vx::Links::Owner>(2 * i + (context == &client.coreContext ? 1 : 2)),
                                   "10.0.0." + std::to_string(i + 1) + ":1000", host,
                                   std::make_shared<vx::Activity>()};
                context->abortPort = 1024;
                context->clientGone = [this] { return std::chrono::steady_clock::now() > deadline_; };
            }
            client.coreContext.transport = client.core;
            client.abortContext.transport = client.abort;
        }
    }
    ~Calls() {
        vx::SetCallContext(nullptr);
        for (Client& client : clients_) {
            links_.destroyOwnedBy(client.coreContext.caller.owner);
            links_.destroyOwnedBy(client.abortContext.caller.owner);
        }
    }

    void run() {
        while (bytes_.more()) call();
    }

private:
    static vantrel::scpi::Identity Identity() {
        vantrel::scpi::Identity identity;
        identity.simulated = true;
        identity.readingsMemory = std::make_shared<vantrel::scpi::ReadingsMemory>(256);
        return identity;
    }

    long pick(Client& client, std::uint8_t choice) {
        if (choice < 0x80) return client.links.empty() ? 0 : client.links[choice % client.links.size()];
        // Another connection's link, or an id no link has.
        Client& other = clients_[choice % connections];
        if ((choice & 0x40) && !other.links.empty()) return other.links[choice % other.links.size()];
        return choice;
    }

    void call() {
        const std::uint8_t procedure = bytes_.next() % 16;
        Client& client = clients_[bytes_.next() % connections];
        const long lid = pick(client, bytes_.next());
        const std::uint8_t flags = bytes_.next();
        const unsigned long timeout = bytes_.next() % 32;
        svc_req request{};
        request.rq_xprt = procedure == 15 ? client.abort : client.core;
        // Now and then on the other channel, which refuses it.
        if (flags & 0x40) request.rq_xprt = procedure == 15 ? client.core : client.abort;
        vx::CallContext& context = request.rq_xprt == client.core ? client.coreContext : client.abortContext;
        const long deviceFlags = flags & (vx::flag::waitLock | vx::flag::end | vx::flag::termCharSet);
        vx::SetCallContext(&context);
        Device_Error error{};
        switch (procedure) {
        case 0: {
            if (links_.count() >= maxLinks) break;
            std::string device = (flags & 0x20) ? bytes_.text(bytes_.next() % 8) : "inst0";
            Create_LinkParms in{0, (flags & 1) != 0, timeout, device.data()};
            Create_LinkResp out{};
            create_link_1_svc(&in, &out, &request);
            if (out.error == vx::error::none) client.links.push_back(out.lid);
            break;
        }
        case 1: {
            std::string data = bytes_.text(bytes_.next());
            Device_WriteParms in{lid, timeout, timeout, deviceFlags, {static_cast<u_int>(data.size()), data.data()}};
            Device_WriteResp out{};
            device_write_1_svc(&in, &out, &request);
            break;
        }
        case 2: {
            Device_ReadParms in{lid, static_cast<u_long>(bytes_.next()) << (flags & 7), timeout, timeout, deviceFlags,
                                static_cast<char>(bytes_.next())};
            Device_ReadResp out{};
            device_read_1_svc(&in, &out, &request);
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&out));
            break;
        }
        case 3: case 4: case 5: case 6: case 7: {
            Device_GenericParms in{lid, deviceFlags, timeout, timeout};
            if (procedure == 3) {
                Device_ReadStbResp out{};
                device_readstb_1_svc(&in, &out, &request);
            } else if (procedure == 4) {
                device_trigger_1_svc(&in, &error, &request);
            } else if (procedure == 5) {
                device_clear_1_svc(&in, &error, &request);
            } else if (procedure == 6) {
                device_remote_1_svc(&in, &error, &request);
            } else {
                device_local_1_svc(&in, &error, &request);
            }
            break;
        }
        case 8: {
            Device_LockParms in{lid, deviceFlags, timeout};
            device_lock_1_svc(&in, &error, &request);
            break;
        }
        case 9: {
            // Waits up to a second for the holder's lines: once an input.
            if (unlocked_) break;
            unlocked_ = true;
            Device_Link in = lid;
            device_unlock_1_svc(&in, &error, &request);
            break;
        }
        case 10: {
            std::string handle = bytes_.text(bytes_.next() % 48);
            Device_EnableSrqParms in{lid, (flags & 1) != 0, {static_cast<u_int>(handle.size()), handle.data()}};
            device_enable_srq_1_svc(&in, &error, &request);
            break;
        }
        case 11: {
            std::string data = bytes_.text(bytes_.next() % 16);
            Device_DocmdParms in{lid, deviceFlags, timeout, timeout, static_cast<long>(flags), FALSE,
                                 static_cast<long>(data.size()), {static_cast<u_int>(data.size()), data.data()}};
            Device_DocmdResp out{};
            device_docmd_1_svc(&in, &out, &request);
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_DocmdResp), reinterpret_cast<char*>(&out));
            break;
        }
        case 12: {
            Device_Link in = lid;
            destroy_link_1_svc(&in, &error, &request);
            if (error.error == vx::error::none) std::erase(client.links, lid);
            break;
        }
        case 13: {
            // Never to where a connection could be made: the peer has no
            // IPv4 address here, or the address is not the peer's.
            Device_RemoteFunc in{static_cast<u_long>(flags), static_cast<u_short>(timeout), DEVICE_INTR, 1,
                                 (flags & 1) ? DEVICE_TCP : DEVICE_UDP};
            create_intr_chan_1_svc(&in, &error, &request);
            break;
        }
        case 14: destroy_intr_chan_1_svc(nullptr, &error, &request); break;
        default: {
            Device_Link in = lid;
            device_abort_1_svc(&in, &error, &request);
            break;
        }
        }
        vx::SetCallContext(nullptr);
    }

    Bytes bytes_;
    vantrel::scpi::CardOutputs outputs_;
    vx::Links links_;
    char transports_[2 * connections] = {};
    Client clients_[connections];
    bool unlocked_ = false;
    const std::chrono::steady_clock::time_point deadline_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::UseSimulatedCard();
    Calls calls(data, size);
    calls.run();
    return 0;
}
