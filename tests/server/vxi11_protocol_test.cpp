// The VXI-11 calls PyVISA and lxi-tools do not make, or whose answers they
// hide, made with rpcgen's client stubs against a running vantrel-scpi
// --simulation whose VXI-11 port is in VANTREL_VXI11_PORT
// (vxi11_protocol_check.py starts it).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "rpc/device_link.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Read once, when deadline below is initialised before main, so the variable has to be in the
// environment at process start. Unset means 1.0; a factor of 2.5 makes the deadline 25000 ms.
double WaitFactor() {
    const char* factor = std::getenv("VANTREL_WAIT_FACTOR");
    return factor ? std::atof(factor) : 1.0;
}
// Every wait's deadline.
const auto deadline = std::chrono::milliseconds(static_cast<long>(10000 * WaitFactor()));

// Bits for the flags field of a call. termCharSet is what makes a read heed the termChar sent with
// it.
constexpr long waitLock = 1, endFlag = 8, termCharSet = 0x80;
// Bits of a read's reason. The tests compare with equality, so a read that reports two reasons at
// once fails.
constexpr long reasonCount = 1, reasonChar = 2, reasonEnd = 4;

// Evaluated anew for each Channel that names no port, being its default argument. Unset gives port
// 0.
std::uint16_t ServerPort() {
    const char* port = std::getenv("VANTREL_VXI11_PORT");
    return port ? static_cast<std::uint16_t>(std::atoi(port)) : 0;
}

// One TCP connection to the server, for a program of it; from: the
// loopback address it comes from (127.0.0.1 unless said).
class Channel {
public:
    // Throws when no connection can be made, so a Channel that exists has a client and the
    // wrappers below never test client_ for null.
    explicit Channel(unsigned long program = DEVICE_CORE, std::uint16_t port = ServerPort(),
                     const char* from = nullptr) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // RPC_ANYSOCK has the RPC library open the socket itself. It is replaced only when the
        // source address matters.
        int socket = RPC_ANYSOCK;
        if (from != nullptr) {
            socket = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in source{};
            // The source port stays 0, so the system picks a free one and several channels can
            // come from the same address.
            source.sin_family = AF_INET;
            // inet_pton gives 1 only for a well-formed address; any other result skips the bind
            // and throws.
            if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
                ::bind(socket, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
                throw std::runtime_error(std::string("no socket from ") + from);
        }
        // Version 1 of the program; the two zeros take the library's default buffer sizes.
        client_ = clnttcp_create(&address, program, 1, &socket, 0, 0);
        if (client_ == nullptr) throw std::runtime_error("no connection to the VXI-11 port");
        // The socket given goes with the client.
        clnt_control(client_, CLSET_FD_CLOSE, nullptr);
        // With the default 10000 ms this is 11 s, one second more than the io_timeout that write
        // and read send. The server's own timeout error therefore arrives before the RPC layer
        // gives up on the call.
        timeval timeout{static_cast<time_t>(deadline.count() / 1000 + 1), 0};
        clnt_control(client_, CLSET_TIMEOUT, reinterpret_cast<char*>(&timeout));
    }
    // Closes the socket too, since CLSET_FD_CLOSE was set, and so ends the connection that owns
    // the links made on it.
    ~Channel() { clnt_destroy(client_); }
    // For the rpcgen stubs that have no wrapper here. The Channel keeps ownership of the client.
    CLIENT* operator*() const { return client_; }

    // Like the other wrappers, it checks only that the RPC itself went through; the device's
    // verdict is in the error field, left for the test to compare. The const_cast serves rpcgen's
    // char* field, which encoding only reads.
    Create_LinkResp link(const char* device = "inst0", bool lock = false, unsigned long lockTimeout = 0) {
        Create_LinkParms in{};
        in.device = const_cast<char*>(device);
        in.lockDevice = lock;
        in.lock_timeout = lockTimeout;
        Create_LinkResp out{};
        EXPECT_EQ(create_link_1(&in, &out, client_), RPC_SUCCESS);
        return out;
    }
    // Without endFlag the message stays open and the next write continues it. The data points
    // straight into text, which is enough because the call is synchronous.
    long write(long lid, const std::string& text, long flags = endFlag) {
        Device_WriteParms in{};
        in.lid = lid;
        in.io_timeout = static_cast<unsigned long>(deadline.count());
        in.flags = flags;
        in.data.data_len = static_cast<u_int>(text.size());
        in.data.data_val = const_cast<char*>(text.data());
        Device_WriteResp out{};
        EXPECT_EQ(device_write_1(&in, &out, client_), RPC_SUCCESS);
        return out.error;
    }
    struct Read {
        long error;
        long reason;
        std::string data;
    };
    // Gives back the server's error as it is, since several tests expect one. The default
    // io_timeout is the full deadline; a test that expects nothing to come passes a short one.
    Read read(long lid, unsigned long size = 65536, long flags = 0, char termChar = 0,
              unsigned long ioTimeout = static_cast<unsigned long>(deadline.count())) {
        Device_ReadParms in{};
        in.lid = lid;
        in.requestSize = size;
        in.io_timeout = ioTimeout;
        in.flags = flags;
        in.termChar = termChar;
        Device_ReadResp out{};
        EXPECT_EQ(device_read_1(&in, &out, client_), RPC_SUCCESS);
        // Copied by length, not up to a NUL, and before xdr_free, which releases the buffer the
        // decoder allocated for the answer.
        Read read{out.error, out.reason, std::string(out.data.data_val, out.data.data_len)};
        xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&out));
        return read;
    }
    // The timeout is sent even without waitLock in flags, so a test can show that the server then
    // refuses without waiting.
    long lock(long lid, long flags, unsigned long timeout) {
        Device_LockParms in{lid, flags, timeout};
        Device_Error out{};
        EXPECT_EQ(device_lock_1(&in, &out, client_), RPC_SUCCESS);
        return out.error;
    }
    // Meant for a Channel to DEVICE_ASYNC on the link's abortPort, not for the core one, which may
    // be busy with the very read to be ended.
    long abort(long lid) {
        Device_Error out{};
        EXPECT_EQ(device_abort_1(&lid, &out, client_), RPC_SUCCESS);
        return out.error;
    }
    long unlock(long lid) {
        Device_Error out{};
        EXPECT_EQ(device_unlock_1(&lid, &out, client_), RPC_SUCCESS);
        return out.error;
    }
    long destroy(long lid) {
        Device_Error out{};
        EXPECT_EQ(destroy_link_1(&lid, &out, client_), RPC_SUCCESS);
        return out.error;
    }

private:
    CLIENT* client_ = nullptr;
};

TEST(Vxi11Protocol, RefusalsCarryTheirErrorCodes) {
    Channel core;
    const Create_LinkResp link = core.link();
    ASSERT_EQ(link.error, 0);
    Device_GenericParms generic{link.lid, 0, 0, 1000};
    // An id that create_link did not give this test.
    Device_GenericParms stranger{link.lid + 1000, 0, 0, 1000};
    Device_Error error{};
    Device_ReadStbResp stb{};
    Device_DocmdParms docmd{};
    docmd.lid = link.lid;
    Device_DocmdResp docmdOut{};
    struct Case {
        const char* what;
        std::function<long()> call;
        long expected;
    };
    // Each call returns the device's error, or -1 when the RPC itself failed, which no expected
    // code equals. The order is free as long as no case takes the lock or destroys the real link:
    // the unlock case and the destroy after the loop depend on that.
    const Case cases[] = {
        {"a device other than inst0", [&] { return core.link("inst1").error; }, 21},
        {"a write on an unknown link", [&] { return core.write(link.lid + 1000, "*IDN?\n"); }, 4},
        {"a status byte of an unknown link",
         [&] { return device_readstb_1(&stranger, &stb, *core) == RPC_SUCCESS ? stb.error : -1; }, 4},
        {"an unlock without the lock", [&] { return core.unlock(link.lid); }, 12},
        {"an unknown link destroyed", [&] { return core.destroy(link.lid + 1000); }, 4},
        {"docmd", [&] { return device_docmd_1(&docmd, &docmdOut, *core) == RPC_SUCCESS ? docmdOut.error : -1; }, 8},
        {"an interrupt channel closed that was never opened",
         [&] { return destroy_intr_chan_1(nullptr, &error, *core) == RPC_SUCCESS ? error.error : -1; }, 6},
        {"remote", [&] { return device_remote_1(&generic, &error, *core) == RPC_SUCCESS ? error.error : -1; }, 0},
        {"local", [&] { return device_local_1(&generic, &error, *core) == RPC_SUCCESS ? error.error : -1; }, 0},
    };
    // EXPECT rather than ASSERT, so one wrong code does not hide the cases after it.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(core.destroy(link.lid), 0);
    // The id was valid a moment ago; once destroyed it gets the same 4 as one that never existed.
    EXPECT_EQ(core.write(link.lid, "*IDN?\n"), 4) << "a destroyed link";
}

// A call carrying more than create_link's maxRecvSize is refused whole,
// before anything is allocated for it; the connection serves on.
TEST(Vxi11Protocol, AWriteBeyondMaxRecvSizeIsRefused) {
    Channel core;
    const Create_LinkResp link = core.link();
    ASSERT_EQ(link.maxRecvSize, 262144u);
    // 262145 bytes, one more than the server announced.
    std::string big(link.maxRecvSize + 1, 'x');
    Device_WriteParms in{};
    in.lid = link.lid;
    in.io_timeout = 1000;
    in.flags = endFlag;
    in.data.data_len = static_cast<u_int>(big.size());
    in.data.data_val = big.data();
    Device_WriteResp out{};
    // rpcgen's own stub would not encode it: the same bound.
    const auto unbounded = [](XDR* xdrs, Device_WriteParms* p) -> bool_t {
        // Encodes the fields in the order of Device_WriteParms on the wire, which has to stay the
        // same as in the protocol definition. Only the bound of xdr_bytes differs: ~0u lets any
        // length through.
        return xdr_long(xdrs, &p->lid) && xdr_u_long(xdrs, &p->io_timeout) && xdr_u_long(xdrs, &p->lock_timeout) &&
               xdr_long(xdrs, &p->flags) && xdr_bytes(xdrs, &p->data.data_val, &p->data.data_len, ~0u);
    };
    timeval timeout{static_cast<time_t>(deadline.count() / 1000 + 1), 0};
    // The refusal is one of the RPC layer, not a device error: RPC_CANTDECODEARGS is how the
    // client reports a server that could not decode the arguments. The + turns the captureless
    // lambda into a plain function pointer, which the cast needs.
    EXPECT_EQ(clnt_call(*core, device_write, reinterpret_cast<xdrproc_t>(+unbounded), reinterpret_cast<char*>(&in),
                        reinterpret_cast<xdrproc_t>(xdr_Device_WriteResp), reinterpret_cast<char*>(&out), timeout),
              RPC_CANTDECODEARGS);
    // Sent on the same connection, so it fails if the refusal closed it or left bytes of the big
    // call unread in the stream.
    ASSERT_EQ(core.write(link.lid, "*IDN?"), 0);
    // rfind from position 0 matches only at the start: a prefix test.
    EXPECT_EQ(core.read(link.lid).data.rfind("Vantrel,", 0), 0u);
}

// A read ends at the request's size, at the term character, or at the end
// of an answer, and says which.
TEST(Vxi11Protocol, ReadsEndWhereTheClientAsked) {
    Channel core;
    const long lid = core.link().lid;
    // The whole answer is 0,"No error";0,"No error" and a newline. The three reads below cut it in
    // turn: 2 bytes by count, 11 bytes up to the semicolon, then the rest.
    ASSERT_EQ(core.write(lid, "SYST:ERR?;ERR?"), 0);
    Channel::Read head = core.read(lid, 2);
    EXPECT_EQ(head.data, "0,");
    EXPECT_EQ(head.reason, reasonCount);
    // The size of 100 is well past the semicolon, so only the term character can end this read.
    Channel::Read upTo = core.read(lid, 100, termCharSet, ';');
    EXPECT_EQ(upTo.data, "\"No error\";");
    EXPECT_EQ(upTo.reason, reasonChar);
    Channel::Read rest = core.read(lid);
    EXPECT_EQ(rest.data, "0,\"No error\"\n");
    EXPECT_EQ(rest.reason, reasonEnd);
    // A message written in two pieces, ended by END without its LF.
    ASSERT_EQ(core.write(lid, "*ID", 0), 0);
    // Completes the piece sent with flags 0: the server has to join them into *IDN? and run it at
    // this END.
    ASSERT_EQ(core.write(lid, "N?"), 0);
    EXPECT_EQ(core.read(lid).data.rfind("Vantrel,", 0), 0u);
    // Nothing to read: the io_timeout's error.
    EXPECT_EQ(core.read(lid, 100, 0, 0, 50).error, 15);
}

// device_abort, on the abort channel, ends a read waiting on the core one.
TEST(Vxi11Protocol, AbortEndsAWaitingRead) {
    Channel core;
    const Create_LinkResp link = core.link();
    // 100000 triggers 0.01 s apart take 1000 s, far beyond any wait here, so the read below can
    // end early only through the abort.
    ASSERT_EQ(core.write(link.lid, "*RST;:ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01;:READ?"), 0);
    // The core client is taken by this call until it returns, so the abort needs a channel of its
    // own. The future's destructor also waits for the thread, and runs before core's because it is
    // declared later: a failed ASSERT cannot destroy the client under the read.
    auto read = std::async(std::launch::async, [&] { return core.read(link.lid); });
    ASSERT_EQ(read.wait_for(300ms), std::future_status::timeout) << "READ? of 1000 s answered";
    Channel abort(DEVICE_ASYNC, link.abortPort);
    Device_Link lid = link.lid;
    Device_Error error{};
    ASSERT_EQ(device_abort_1(&lid, &error, *abort), RPC_SUCCESS);
    EXPECT_EQ(error.error, 0);
    ASSERT_EQ(read.wait_for(deadline), std::future_status::ready);
    // The aborted read returns normally at the RPC level and carries the abort as device error 23.
    EXPECT_EQ(read.get().error, 23);
    // A query waits its turn behind a running line, so the clear comes first, to leave nothing of
    // the 1000 s acquisition ahead of *IDN?.
    Device_GenericParms clear{link.lid, 0, 0, 1000};
    ASSERT_EQ(device_clear_1(&clear, &error, *core), RPC_SUCCESS);
    ASSERT_EQ(core.write(link.lid, "*IDN?"), 0);
    EXPECT_EQ(core.read(link.lid).data.rfind("Vantrel,", 0), 0u);
}

// A query written while a line runs waits its turn, on the link's thread:
// its answer comes after the running line's, and its write returns at once.
TEST(Vxi11Protocol, AQueryWrittenBehindARunningLineWaitsItsTurn) {
    Channel core;
    const long lid = core.link().lid;
    // 20 triggers 0.005 s apart on one channel: about 0.1 s, long enough for the next write to
    // arrive while it runs.
    ASSERT_EQ(core.write(lid, "ROUT:SCAN (@2);:TRIG:COUN 20;TIM 0.005;:READ?"), 0);
    ASSERT_EQ(core.write(lid, "*IDN?"), 0);
    const std::string first = core.read(lid).data;
    // 20 readings are separated by 19 commas, which tells this answer from that of *IDN?.
    EXPECT_EQ(std::count(first.begin(), first.end(), ','), 19) << first;
    EXPECT_EQ(core.read(lid).data.rfind("Vantrel,", 0), 0u);

    // Behind a READ? of 1000 s, the write returns at once and a device
    // clear still ends the READ?.
    ASSERT_EQ(core.write(lid, "*RST;:ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01;:READ?"), 0);
    // Run on another thread only so that its duration can be bounded. The main thread uses core
    // again after written.get(), so the client never carries two calls at once.
    auto written = std::async(std::launch::async, [&] { return core.write(lid, "*IDN?"); });
    ASSERT_EQ(written.wait_for(deadline), std::future_status::ready) << "the write waited for the READ?";
    EXPECT_EQ(written.get(), 0);
    Device_GenericParms clear{lid, 0, 0, 1000};
    Device_Error error{};
    ASSERT_EQ(device_clear_1(&clear, &error, *core), RPC_SUCCESS);
    EXPECT_EQ(error.error, 0);
    ASSERT_EQ(core.write(lid, "*IDN?"), 0);
    EXPECT_EQ(core.read(lid).data.rfind("Vantrel,", 0), 0u);
}

// A link is its connection's: another connection's calls with its id get
// error 4, as for a link that does not exist, and leave its session, its
// answers and its lock as they were.
TEST(Vxi11Protocol, ALinkIsItsConnectionsOnly) {
    // Both connections come from the same loopback address, so only the connection itself can tell
    // owner from stranger.
    Channel owner, stranger;
    const long lid = owner.link().lid;
    const long own = stranger.link().lid;
    ASSERT_NE(lid, 0);
    EXPECT_GT(std::labs(own - lid), 1) << "ids drawn at random, not in sequence";
    // Taken before the stranger's calls, so that its unlock and destroy have something to break;
    // the checks after the loop look for the damage.
    ASSERT_EQ(owner.lock(lid, 0, 0), 0);
    ASSERT_EQ(owner.write(lid, "*IDN?"), 0);  // an answer waits for its reader
    Device_GenericParms generic{lid, 0, 0, 1000};
    Device_LockParms lockParms{lid, 0, 0};
    Device_Error error{};
    Device_ReadStbResp stb{};
    char handle[] = "h";
    Device_EnableSrqParms srq{lid, TRUE, {1, handle}};
    Device_DocmdParms docmd{};
    docmd.lid = lid;
    Device_DocmdResp docmdOut{};
    struct Case {
        const char* what;
        std::function<long()> call;
    };
    // Each call names the owner's link. The ones that could do harm leave a trace the owner would
    // see: *ESE 60 changes a register, clear drops the waiting answer, unlock frees the lock.
    const Case cases[] = {
        {"write", [&] { return stranger.write(lid, "*ESE 60"); }},
        {"read", [&] { return stranger.read(lid).error; }},
        {"status byte", [&] { return device_readstb_1(&generic, &stb, *stranger) == RPC_SUCCESS ? stb.error : -1; }},
        {"trigger", [&] { return device_trigger_1(&generic, &error, *stranger) == RPC_SUCCESS ? error.error : -1; }},
        {"clear", [&] { return device_clear_1(&generic, &error, *stranger) == RPC_SUCCESS ? error.error : -1; }},
        {"remote", [&] { return device_remote_1(&generic, &error, *stranger) == RPC_SUCCESS ? error.error : -1; }},
        {"local", [&] { return device_local_1(&generic, &error, *stranger) == RPC_SUCCESS ? error.error : -1; }},
        {"lock", [&] { return device_lock_1(&lockParms, &error, *stranger) == RPC_SUCCESS ? error.error : -1; }},
        {"unlock", [&] { return stranger.unlock(lid); }},
        {"enable_srq", [&] { return device_enable_srq_1(&srq, &error, *stranger) == RPC_SUCCESS ? error.error : -1; }},
        {"docmd", [&] { return device_docmd_1(&docmd, &docmdOut, *stranger) == RPC_SUCCESS ? docmdOut.error : -1; }},
        {"destroy", [&] { return stranger.destroy(lid); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), 4) << c.what << " with another connection's link";
    // Uses the stranger's own, valid link, so the call gets past the link check and meets the
    // lock: 11, not 4.
    EXPECT_EQ(stranger.write(own, "*CLS"), 11) << "the owner's lock still holds";
    const Channel::Read answer = owner.read(lid);
    EXPECT_EQ(answer.error, 0);
    EXPECT_EQ(answer.data.rfind("Vantrel,", 0), 0u) << "the owner's answer, untouched: " << answer.data;
    // Had the stranger's *ESE 60 reached this session, the first field would be 60; a bad command
    // would show in the second.
    ASSERT_EQ(owner.write(lid, "*ESE?;:SYST:ERR?"), 0);
    EXPECT_EQ(owner.read(lid).data, "0;0,\"No error\"\n") << "nothing written into its session";
    // 0 and not 12, the code for unlocking without the lock: the owner still held it.
    EXPECT_EQ(owner.unlock(lid), 0);
    EXPECT_EQ(owner.destroy(lid), 0) << "still there for its owner";
}

// One connection holds at most half of the links (--max-clients 8: four);
// another connection still gets one.
TEST(Vxi11Protocol, OneConnectionHoldsAShareOfTheLinks) {
    Channel greedy, other;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(greedy.link().error, 0) << "link " << i + 1;
    EXPECT_EQ(greedy.link().error, 9) << "a fifth";
    // Shows that the 9 above came from the connection's share, not from a server with no links
    // left.
    EXPECT_EQ(other.link().error, 0);
}

// device_abort comes on a connection of its own, but only from the address
// that made the link (127.0.0.2 is loopback too).
TEST(Vxi11Protocol, AbortIsTakenFromTheLinksAddressOnly) {
    Channel core;
    const Create_LinkResp link = core.link();
    ASSERT_EQ(core.write(link.lid, "*RST;:ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01;:READ?"), 0);
    auto read = std::async(std::launch::async, [&] { return core.read(link.lid); });
    ASSERT_EQ(read.wait_for(300ms), std::future_status::timeout) << "READ? of 1000 s answered";
    // Same port and same link id as the abort that succeeds below; only the source address
    // differs.
    Channel elsewhere(DEVICE_ASYNC, link.abortPort, "127.0.0.2");
    EXPECT_EQ(elsewhere.abort(link.lid), 4) << "from another address";
    // The refused abort must have no effect: an error code alone would not show that the read is
    // still waiting.
    EXPECT_EQ(read.wait_for(300ms), std::future_status::timeout) << "the read went on";
    Channel abort(DEVICE_ASYNC, link.abortPort, "127.0.0.1");
    EXPECT_EQ(abort.abort(link.lid), 0);
    ASSERT_EQ(read.wait_for(deadline), std::future_status::ready);
    EXPECT_EQ(read.get().error, 23);
    Device_GenericParms clear{link.lid, 0, 0, 1000};
    Device_Error error{};
    ASSERT_EQ(device_clear_1(&clear, &error, *core), RPC_SUCCESS);
}

// A raw listening socket on loopback standing for the client's DEVICE_INTR
// server: it takes the server's connection and reads one call.
class InterruptListener {
public:
    // Binds to port 0, so the system picks a free port, and getsockname then tells which one; the
    // test passes it to create_intr_chan.
    InterruptListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(address.sin_port);
    }
    ~InterruptListener() {
        if (peer_ >= 0) ::close(peer_);
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    // The words of the next call's record (its record mark left out);
    // empty when none comes before the deadline.
    std::vector<std::uint32_t> call() {
        // One deadline covers the accept and all the reads. Each poll lasts at most 50 ms so that
        // the clock is looked at again.
        const auto end = Clock::now() + deadline;
        std::string bytes;
        char buffer[512];
        while (Clock::now() < end) {
            // Waits on the listening socket until the server has connected, then on that
            // connection, which is kept for later calls.
            pollfd ready{peer_ >= 0 ? peer_ : fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            if (peer_ < 0) {
                peer_ = ::accept(fd_, nullptr, nullptr);
                continue;
            }
            const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
            // 0 is the server closing, below 0 an error: either way no whole record can come, and
            // the result is empty.
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
            // TCP may deliver the record in pieces, so nothing is decoded until the mark and the
            // whole length are there.
            if (bytes.size() >= 4) {
                std::uint32_t mark;
                std::memcpy(&mark, bytes.data(), 4);
                // The top bit of the mark flags the last fragment; the low 31 bits are the length.
                // A mark of 0x80000038 announces 56 bytes, or 14 words.
                const std::size_t length = ntohl(mark) & 0x7fffffff;
                if (bytes.size() >= 4 + length) {
                    std::vector<std::uint32_t> words(length / 4);
                    for (std::size_t i = 0; i < words.size(); ++i) {
                        // memcpy, because the bytes in the string need not be aligned for a 32-bit
                        // read.
                        std::memcpy(&words[i], bytes.data() + 4 + 4 * i, 4);
                        words[i] = ntohl(words[i]);
                    }
                    return words;
                }
            }
        }
        return {};
    }

private:
    int fd_;
    int peer_ = -1;
    std::uint16_t port_ = 0;
};

// Service requests on the interrupt channel: an error with *SRE 4 raises
// RQS, and the server calls device_intr_srq with the link's handle.
TEST(Vxi11Protocol, ServiceRequestComesOnTheInterruptChannel) {
    Channel core;
    const long lid = core.link().lid;
    InterruptListener listener;
    Device_RemoteFunc intr{INADDR_LOOPBACK, listener.port(), DEVICE_INTR, DEVICE_INTR_VERSION, DEVICE_TCP};
    Device_Error error{};
    ASSERT_EQ(create_intr_chan_1(&intr, &error, *core), RPC_SUCCESS);
    ASSERT_EQ(error.error, 0);
    // The first channel is still open here and stays the one in use.
    ASSERT_EQ(create_intr_chan_1(&intr, &error, *core), RPC_SUCCESS);
    EXPECT_EQ(error.error, 29) << "a second one";
    // A channel is already open, yet 21 is expected and not 29: the address has to be checked
    // first.
    Device_RemoteFunc elsewhere{0x0a000001, listener.port(), DEVICE_INTR, DEVICE_INTR_VERSION, DEVICE_TCP};
    ASSERT_EQ(create_intr_chan_1(&elsewhere, &error, *core), RPC_SUCCESS);
    EXPECT_EQ(error.error, 21) << "an address other than the client's";

    char handle[] = "srq-handle";
    // sizeof counts the closing NUL, hence the minus one: 10 bytes of handle.
    Device_EnableSrqParms enable{lid, TRUE, {sizeof handle - 1, handle}};
    ASSERT_EQ(device_enable_srq_1(&enable, &error, *core), RPC_SUCCESS);
    ASSERT_EQ(error.error, 0);
    // *CLS starts from an empty error queue, *SRE 4 enables the queue's bit in the status byte,
    // and the unknown header then puts an error there. Service must be enabled on the link before
    // this write.
    ASSERT_EQ(core.write(lid, "*CLS;*SRE 4;NO:SUCH"), 0);
    const std::vector<std::uint32_t> call = listener.call();
    // xid, CALL, RPC 2, program, version, procedure, two empty credentials,
    // then the handle.
    ASSERT_GE(call.size(), 13u) << "no device_intr_srq";
    EXPECT_EQ(call[1], 0u);
    EXPECT_EQ(call[3], unsigned{DEVICE_INTR});
    EXPECT_EQ(call[5], unsigned{device_intr_srq});
    EXPECT_EQ(call[10], sizeof handle - 1);
    std::string got;
    // call() swapped every word to host order, the handle's characters included; htonl puts them
    // back as they were sent. Its 10 characters travel padded to 12, and the comparison below cuts
    // the padding off.
    for (std::size_t i = 11; i < call.size(); ++i) {
        const std::uint32_t word = htonl(call[i]);
        got.append(reinterpret_cast<const char*>(&word), 4);
    }
    EXPECT_EQ(got.substr(0, sizeof handle - 1), "srq-handle");

    Device_Error closed{};
    ASSERT_EQ(destroy_intr_chan_1(nullptr, &closed, *core), RPC_SUCCESS);
    EXPECT_EQ(closed.error, 0);
    ASSERT_EQ(destroy_intr_chan_1(nullptr, &closed, *core), RPC_SUCCESS);
    EXPECT_EQ(closed.error, 6) << "none left";
}

// An answer waiting is MAV: with *SRE 16 it requests service too.
TEST(Vxi11Protocol, AnAnswerWaitingRequestsServiceUnderSre16) {
    Channel core;
    const long lid = core.link().lid;
    InterruptListener listener;
    Device_RemoteFunc intr{INADDR_LOOPBACK, listener.port(), DEVICE_INTR, DEVICE_INTR_VERSION, DEVICE_TCP};
    Device_Error error{};
    ASSERT_EQ(create_intr_chan_1(&intr, &error, *core), RPC_SUCCESS);
    ASSERT_EQ(error.error, 0);
    char handle[] = "mav";
    Device_EnableSrqParms enable{lid, TRUE, {sizeof handle - 1, handle}};
    ASSERT_EQ(device_enable_srq_1(&enable, &error, *core), RPC_SUCCESS);
    // The answer to *IDN? is deliberately left unread, since it is its waiting that raises the bit
    // of value 16.
    ASSERT_EQ(core.write(lid, "*CLS;*SRE 16;*IDN?"), 0);
    const std::vector<std::uint32_t> call = listener.call();
    // Ten header words, the handle's length, and one word for "mav" with its padding: 12.
    ASSERT_GE(call.size(), 12u) << "no device_intr_srq for the answer waiting";
    EXPECT_EQ(call[5], unsigned{device_intr_srq});
    Device_Error closed{};
    ASSERT_EQ(destroy_intr_chan_1(nullptr, &closed, *core), RPC_SUCCESS);
}

// The lock: refused at once, or waited for as long as lock_timeout says.
TEST(Vxi11Protocol, LockIsWaitedForOnlyWithWaitLock) {
    Channel first, second;
    const long a = first.link().lid;
    const long b = second.link().lid;
    ASSERT_EQ(first.lock(a, 0, 0), 0);
    EXPECT_EQ(first.lock(a, 0, 0), 0) << "the holder again";
    EXPECT_EQ(second.lock(b, 0, 10000), 11) << "no waitlock: refused at once";
    const auto start = Clock::now();
    EXPECT_EQ(second.lock(b, waitLock, 200), 11) << "waited, in vain";
    // Only a lower bound: a loaded machine can make the wait longer, but never shorter than the
    // 200 ms asked for.
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_EQ(second.link("inst0", true, 100).error, 11) << "create_link asking for the lock";
    EXPECT_EQ(second.write(b, "*CLS", endFlag), 11);
    // While this thread waits in second's client, the main thread uses only first's.
    auto waiting = std::async(std::launch::async, [&] {
        return second.lock(b, waitLock, static_cast<unsigned long>(deadline.count()));
    });
    // Gives the lock call time to reach the server and wait there. Should it arrive later, it
    // finds the lock free and the test still passes.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(first.unlock(a), 0);
    ASSERT_EQ(waiting.wait_for(deadline), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0) << "had when the holder unlocked";
    // The roles are now reversed, which proves that the lock changed hands and was not merely
    // released.
    EXPECT_EQ(first.write(a, "*CLS"), 11);
    // No unlock before it: the write below succeeds only if destroying the link released its lock.
    EXPECT_EQ(second.destroy(b), 0) << "the lock goes with its link";
    EXPECT_EQ(first.write(a, "*CLS"), 0);
}

}  // namespace
