// vantrel-scpi --simulation over VXI-11 beside its raw socket, in one run:
// the *IDN? round trip by both (rounds alternated, so both see the same
// load), and REAL,64 readings fetched over VXI-11. Run by vxi11_bench.sh,
// which starts the server in a network namespace with its own rpcbind.
//   vxi11_bench RAW_PORT VXI11_PORT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "rpc/device_link.h"

namespace {

using Clock = std::chrono::steady_clock;
// Bits of the VXI-11 protocol: endFlag marks a device_write whose data end a message, reasonEnd a
// device_read that has reached the end of the answer.
constexpr long endFlag = 8, reasonEnd = 4;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

class RawClient {
public:
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        const sockaddr_in address = Loopback(port);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("raw socket: no connection");
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~RawClient() { ::close(fd_); }
    // The line must leave in a single send(), else it throws. Reading stops when what has arrived
    // ends in a newline, which suits one-line text answers but not binary blocks, whose data may
    // contain that byte. The newline stays in the result.
    std::string ask(const std::string& line) {
        const std::string sent = line + "\n";
        if (::send(fd_, sent.data(), sent.size(), 0) != static_cast<ssize_t>(sent.size())) throw std::runtime_error("send");
        std::string answer;
        char buffer[4096];
        while (answer.empty() || answer.back() != '\n') {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) throw std::runtime_error("raw socket closed");
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        return answer;
    }

private:
    int fd_;
};

// Holds an RPC connection and, on it, a device link whose lid_ goes with each later call.
class Vxi11Client {
public:
    explicit Vxi11Client(int port) {
        sockaddr_in address = Loopback(port);
        int socket = RPC_ANYSOCK;
        // RPC_ANYSOCK makes the library open the socket itself. As the address already carries a
        // port, it connects there without asking the port mapper.
        client_ = clnttcp_create(&address, DEVICE_CORE, DEVICE_CORE_VERSION, &socket, 0, 0);
        if (client_ == nullptr) throw std::runtime_error("VXI-11: no connection");
        timeval timeout{30, 0};
        clnt_control(client_, CLSET_TIMEOUT, reinterpret_cast<char*>(&timeout));
        Create_LinkParms in{};
        in.device = const_cast<char*>("inst0");
        Create_LinkResp out{};
        // Two failures to tell apart, here and in the calls below: the RPC not getting through,
        // and the device answering with an error of its own.
        if (create_link_1(&in, &out, client_) != RPC_SUCCESS || out.error != 0) throw std::runtime_error("create_link");
        lid_ = out.lid;
        maxRecvSize_ = out.maxRecvSize;
    }
    ~Vxi11Client() {
        Device_Error out{};
        // The link goes first, as this call still needs the connection that clnt_destroy() closes.
        destroy_link_1(&lid_, &out, client_);
        clnt_destroy(client_);
    }
    // Sends the line in a single call, without a newline: the END flag closes the message. The
    // line must therefore fit in maxRecvSize_.
    void write(const std::string& line) {
        Device_WriteParms in{};
        in.lid = lid_;
        in.io_timeout = 30000;
        in.flags = endFlag;
        in.data.data_len = static_cast<u_int>(line.size());
        in.data.data_val = const_cast<char*>(line.data());
        Device_WriteResp out{};
        if (device_write_1(&in, &out, client_) != RPC_SUCCESS || out.error != 0) throw std::runtime_error("device_write");
    }
    // One whole answer, read in chunks of chunk bytes.
    std::size_t read(std::string& answer, unsigned long chunk) {
        answer.clear();
        std::size_t calls = 0;
        for (;;) {
            Device_ReadParms in{};
            in.lid = lid_;
            in.requestSize = chunk;
            in.io_timeout = 30000;
            // Zeroed for each call, so that decoding allocates the data buffer itself. xdr_free()
            // releases it below, after the data and the reason have been copied out.
            Device_ReadResp out{};
            if (device_read_1(&in, &out, client_) != RPC_SUCCESS || out.error != 0) throw std::runtime_error("device_read");
            ++calls;
            answer.append(out.data.data_val, out.data.data_len);
            const bool end = out.reason & reasonEnd;
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&out));
            if (end) return calls;
        }
    }
    std::string ask(const std::string& line) {
        write(line);
        std::string answer;
        read(answer, maxRecvSize_);
        return answer;
    }
    unsigned long maxRecvSize() const { return maxRecvSize_; }
    // One call that touches no line: the RPC's own round trip.
    void readStb() {
        Device_GenericParms in{lid_, 0, 0, 1000};
        Device_ReadStbResp out{};
        if (device_readstb_1(&in, &out, client_) != RPC_SUCCESS || out.error != 0) throw std::runtime_error("readstb");
    }

private:
    CLIENT* client_ = nullptr;
    Device_Link lid_ = 0;
    unsigned long maxRecvSize_ = 0;
};

// Takes a copy, so the caller's times keep their order. With 4,000 values, p50 is element 1,999
// (1,999.5 cut down) and p99 element 3,959. The list must not be empty, or size() - 1 would wrap
// around.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

template <typename Ask>
double Microseconds(Ask&& ask) {
    const auto start = Clock::now();
    ask();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vxi11_bench RAW_PORT VXI11_PORT\n");
        return 2;
    }
    RawClient raw(std::atoi(argv[1]));
    Vxi11Client vxi11(std::atoi(argv[2]));
    // Makes sure both ports lead to the same identity before they are compared, newline included.
    if (raw.ask("*IDN?") != vxi11.ask("*IDN?")) throw std::runtime_error("different answers");

    // Rounds of 500 of each, alternated.
    std::vector<double> rawTimes, vxi11Times, callTimes, writeTimes, readTimes;
    // Eight rounds of 500 give 4,000 times in each series.
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 500; ++i) rawTimes.push_back(Microseconds([&] { raw.ask("*IDN?"); }));
        for (int i = 0; i < 500; ++i) vxi11Times.push_back(Microseconds([&] { vxi11.ask("*IDN?"); }));
        for (int i = 0; i < 500; ++i) callTimes.push_back(Microseconds([&] { vxi11.readStb(); }));
        // The query's two calls, timed apart.
        for (int i = 0; i < 500; ++i) {
            std::string answer;
            // The write must come first in each pass: it produces the answer that the read then
            // collects.
            writeTimes.push_back(Microseconds([&] { vxi11.write("*IDN?"); }));
            readTimes.push_back(Microseconds([&] { vxi11.read(answer, vxi11.maxRecvSize()); }));
        }
    }
    const double rawP50 = Percentile(rawTimes, 0.5), vxiP50 = Percentile(vxi11Times, 0.5);
    std::printf("*IDN? round trip, raw socket: p50 %.1f us, p99 %.1f us\n", rawP50, Percentile(rawTimes, 0.99));
    std::printf("*IDN? round trip, VXI-11:     p50 %.1f us, p99 %.1f us (%.2fx the raw socket)\n", vxiP50,
                Percentile(vxi11Times, 0.99), vxiP50 / rawP50);
    std::printf("one VXI-11 call (device_readstb): p50 %.1f us, p99 %.1f us; a query takes two\n",
                Percentile(callTimes, 0.5), Percentile(callTimes, 0.99));
    std::printf("its device_write: p50 %.1f us; its device_read: p50 %.1f us\n", Percentile(writeTimes, 0.5),
                Percentile(readTimes, 0.5));
    std::printf("*IDN? round trip, VXI-11: p99 %.2fx the raw socket's p99\n",
                Percentile(vxi11Times, 0.99) / Percentile(rawTimes, 0.99));

    // 1,000,000 readings of EA2, acquired, then fetched as REAL,64.
    constexpr std::size_t readings = 1000000;
    vxi11.write("*RST;:ROUT:SCAN (@2);:TRIG:COUN " + std::to_string(readings) + ";TIM 0;:FORM REAL,64;:INIT");
    // Sent as a message of its own after INIT; its answer comes when the readings are complete, so
    // the acquisition stays out of the times below.
    vxi11.ask("*OPC?");
    // The same readings are fetched twice, with the link's maximum as the read size and then with
    // 20,480 bytes. The second needs at least 391 calls for the 8,000,000 data bytes and their
    // header.
    for (const unsigned long chunk : {vxi11.maxRecvSize(), 20480ul}) {
        vxi11.write("FETC?");
        std::string block;
        std::size_t calls = 0;
        const double us = Microseconds([&] { calls = vxi11.read(block, chunk); });
        // The header is "#78000000": 7 digits, then 8,000,000 bytes, which is 1,000,000 readings
        // of 8.
        const std::size_t digits = static_cast<std::size_t>(block[1] - '0');
        const std::size_t bytes = std::stoul(block.substr(2, digits));
        if (bytes != readings * 8) throw std::runtime_error("wrong block size");
        // Readings per microsecond are millions per second: 1,000,000 in 500,000 µs print as 2.00.
        std::printf("REAL,64 FETC? of %zu readings over VXI-11, %lu-byte reads (%zu calls): %.0f ms, %.2f million samples/s\n",
                    readings, chunk, calls, us / 1000, static_cast<double>(readings) / us);
    }
    return 0;
}
