// vantrel-scpi on loopback, in process, on a private simulated card: the
// round trip of a query beside a minimal TCP echo (the floor), the throughput
// of an acquisition fetched as REAL,64 blocks, and eight clients at once with
// the trace checked for interleaving. Then the program itself on
// --simulation, the card a user runs: its round trip beside an echo in a
// process of its own, in the same run, a whole scaled buffer fetched in
// ASCII, and its peak memory when one line asks for 2,000 answers of 100,000
// readings. Round trips report p50 and p99 in µs.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "card/ports.h"
#include "card/simulated_card.h"
#include "card/trace_ports.h"
#include "scpi/card_outputs.h"
#include "scpi/serialized_ports.h"
#include "server/server.h"

namespace {

using Clock = std::chrono::steady_clock;

// A blocking client for one connection. Bytes received beyond the answer being returned wait in
// pending_ for the next call of answer(), so answers come back in the order they were sent.
class LineClient {
public:
    explicit LineClient(std::uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect");
        // Without this, a short query could be held back until earlier data is acknowledged, and
        // that wait would be counted in the round trip.
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~LineClient() { close(fd_); }
    void send(const std::string& text) {
        // The kernel may take just part of the text, so the loop goes on from what was accepted.
        // MSG_NOSIGNAL turns a closed connection into an error return, and so an exception,
        // instead of a SIGPIPE that would end the whole benchmark.
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send");
            done += static_cast<std::size_t>(n);
        }
    }
    // One answer line; a definite-length block is read whole first.
    std::string answer() {
        for (;;) {
            if (!pending_.empty() && pending_[0] == '#' && pending_.size() >= 2) {
                // A block is cut by its announced length because its binary bytes may contain a
                // newline. With "#18" and 8 data bytes, digits is 1, length 8 and whole 2 + 1 + 8
                // + 1 = 12: 11 bytes are returned and 12 erased. The last one is taken as the
                // newline without a look, so a block must stand alone on its line.
                const std::size_t digits = static_cast<std::size_t>(pending_[1] - '0');
                if (pending_.size() >= 2 + digits) {
                    const std::size_t length = std::stoul(pending_.substr(2, digits));
                    const std::size_t whole = 2 + digits + length + 1;
                    if (pending_.size() >= whole) {
                        std::string block = pending_.substr(0, whole - 1);
                        pending_.erase(0, whole);
                        return block;
                    }
                }
            } else if (const std::size_t lf = pending_.find('\n'); lf != std::string::npos) {
                std::string line = pending_.substr(0, lf);
                pending_.erase(0, lf + 1);
                return line;
            }
            // Reached when the header, the block or the line is still incomplete; the tests above
            // then start again on the longer pending_.
            char chunk[1 << 16];
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) throw std::runtime_error("recv");
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    std::string ask(const std::string& line) {
        send(line + "\n");
        return answer();
    }
    // Reads a line of answers as it comes without keeping it: its size and
    // the commas in it.
    std::pair<std::size_t, std::size_t> countLine() {
        std::size_t size = 0, commas = 0;
        for (;;) {
            char chunk[1 << 16];
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) throw std::runtime_error("recv");
            const std::string_view piece(chunk, static_cast<std::size_t>(n));
            size += piece.size();
            commas += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), ','));
            if (piece.back() == '\n') return {size, commas};
        }
    }

private:
    int fd_;
    std::string pending_;
};

// The server in a thread of its own, on the simulated card.
class RunningServer {
public:
    // Members are built in declaration order: the card first, then the wrappers, each handed the
    // one before it. Without a trace the tracing layer is bypassed, so the timed benchmarks don't
    // pay for it. The cast gives both branches of the conditional the same base type.
    explicit RunningServer(std::FILE* trace = nullptr) : card_(), traced_(card_, trace),
          serialized_(trace ? static_cast<vantrel::PortBackend&>(traced_) : card_), use_(serialized_) {
        // Port 0 lets the system pick a free one, which is why port_ can be filled in only after
        // listen() has succeeded.
        options_.listen = {{"127.0.0.1", 0}};
        // Must stay at eight or more for BM_EightClients.
        options_.maxClients = 16;
        log_ = std::getenv("SCPI_BENCH_LOG") ? stderr : std::fopen("/dev/null", "w");
        server_ = std::make_unique<vantrel::server::Server>(io_, options_, outputs_,
                                                            vantrel::scpi::Identity{"bench", true, {}, {}, {}}, log_);
        if (!server_->listen()) throw std::runtime_error("listen");
        port_ = server_->ports().front();
        // The port was read before this thread starts, so the constructor doesn't touch the server
        // while its handlers run.
        thread_ = std::thread([this] { io_.run(); });
    }
    ~RunningServer() {
        // stop() is posted so that it runs on the thread of io_, in turn with the handlers and not
        // beside them. The join then waits for run() to return, and the log is closed after it,
        // when no handler can still write there.
        asio::post(io_, [this] { server_->stop(); });
        thread_.join();
        if (log_ != stderr) std::fclose(log_);
    }
    std::uint16_t port() const { return port_; }

private:
    vantrel::SimulatedCard card_;
    vantrel::TracePorts traced_;
    vantrel::scpi::SerializedPorts serialized_;
    vantrel::ScopedPortBackend use_;
    vantrel::scpi::CardOutputs outputs_;
    vantrel::server::Options options_;
    asio::io_context io_{1};
    std::FILE* log_;
    // Declared after io_, options_ and outputs_, which it is built with, so it is destroyed before
    // them.
    std::unique_ptr<vantrel::server::Server> server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// A minimal line echo on asio, one connection: the floor of a round trip.
class EchoServer {
public:
    // The acceptor is already listening when the constructor returns, so a client may connect
    // before the thread has reached accept().
    EchoServer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] {
            asio::ip::tcp::socket socket = acceptor_.accept();
            socket.set_option(asio::ip::tcp::no_delay(true));
            std::string buffer;
            std::error_code error;
            for (;;) {
                // n counts up to and including the newline, but the buffer may hold more than
                // that. Hence n bytes are written and erased, and the rest stays for the next
                // pass.
                const std::size_t n = asio::read_until(socket, asio::dynamic_buffer(buffer), '\n', error);
                if (error) return;
                asio::write(socket, asio::buffer(buffer.data(), n), error);
                if (error) return;
                buffer.erase(0, n);
            }
        });
    }
    // Nothing here interrupts the thread: it ends when its client disconnects and the read fails.
    // The client must therefore have connected, and be closed, before this destructor runs, or the
    // join waits forever.
    ~EchoServer() { thread_.join(); }
    std::uint16_t port() const { return port_; }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_;
    std::thread thread_;
};

// vantrel-scpi itself, on the user's simulated card in a private runtime
// directory, listening on a free loopback port.
class ProgramServer {
public:
    ProgramServer() {
        // A writable array, since mkdtemp() replaces the X's in place.
        char directory[] = "/tmp/scpi-bench-XXXXXX";
        if (!mkdtemp(directory)) throw std::runtime_error("mkdtemp");
        runtime_ = directory;
        int pipe[2];
        if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            // The program reports its port on stderr, so that stream goes into the pipe the parent
            // reads.
            dup2(pipe[1], STDERR_FILENO);
            setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            setenv("HOME", runtime_.c_str(), 1);
            execl(VANTREL_SCPI_PROGRAM, "vantrel-scpi", "--simulation", "--listen", "127.0.0.1:0", nullptr);
            // Reached when execl() fails. _exit() leaves without running the exit handlers or
            // flushing the stdio buffers copied from the parent.
            _exit(127);
        }
        // With the parent's write end closed, the child's exit ends the pipe, and the loop below
        // stops and throws instead of waiting for a line that can't come.
        close(pipe[1]);
        log_ = fdopen(pipe[0], "r");
        static const std::regex listening(R"(écoute sur 127\.0\.0\.1:(\d+))");
        char line[512];
        while (std::fgets(line, sizeof line, log_)) {
            std::cmatch found;
            if (std::regex_search(line, found, listening)) {
                port_ = static_cast<std::uint16_t>(std::stoi(found[1].str()));
                // log_ stays open on purpose: with the read end closed, a later message of the
                // program to stderr would raise SIGPIPE in it.
                return;
            }
        }
        throw std::runtime_error("vantrel-scpi did not listen");
    }
    ~ProgramServer() {
        // The order matters: the program is asked to stop and waited for, and then its log and its
        // directory go, so it isn't still using them.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::fclose(log_);
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
    std::uint16_t port() const { return port_; }
    // VmHWM, the peak resident memory, in MB.
    double peakMegabytes() const {
        // To be called while the program lives, as its /proc entry goes with it. The kernel gives
        // the value in kB: for "VmHWM: 51200 kB", stod() skips the blanks, stops at the unit, and
        // the result is 50. Without such a line the result is -1.
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
        return -1;
    }

private:
    std::string runtime_;
    pid_t pid_ = -1;
    std::FILE* log_ = nullptr;
    std::uint16_t port_ = 0;
};

// Times each query from before its send to the end of its answer. It has a loop of its own, apart
// from the benchmark's, so that a caller can alternate several clients within one iteration.
std::vector<double> RoundTripMicros(std::size_t count, LineClient& client, const std::string& line) {
    std::vector<double> micros;
    for (std::size_t i = 0; i < count; ++i) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(client.ask(line));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    return micros;
}

void RoundTrips(benchmark::State& state, LineClient& client, const std::string& line) {
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(client.ask(line));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    // Indexes into the sorted times: with 20,000 of them, p50 is element 10,000 and p99 element
    // 19,800. At least one iteration must have run.
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_EchoFloor(benchmark::State& state) {
    // Declared before the echo because it outlives it by C++ rules, which is what makes the
    // reset() at the end necessary: without it the echo's destructor would run first and wait for
    // a client still connected.
    std::optional<LineClient> client;
    EchoServer echo;
    client.emplace(echo.port());
    RoundTrips(state, *client, "SOUR1:VOLT?");
    client.reset();
}
// A fixed count puts the same number of times behind each percentile. Real time is used because a
// thread waiting on a socket spends hardly any CPU time.
BENCHMARK(BM_EchoFloor)->Iterations(20000)->UseRealTime();

void BM_QueryRoundTrip(benchmark::State& state) {
    RunningServer server;
    LineClient client(server.port());
    // Setting a voltage answers nothing, so *OPC? is added to give ask() a line to wait for. When
    // it returns, the setting has been carried out.
    client.ask("SOUR1:VOLT 2.5;*OPC?");
    RoundTrips(state, client, "SOUR1:VOLT?");
}
BENCHMARK(BM_QueryRoundTrip)->Iterations(20000)->UseRealTime();

void BM_ReadingRoundTrip(benchmark::State& state) {
    RunningServer server;
    LineClient client(server.port());
    RoundTrips(state, client, "MEAS? (@2)");
}
BENCHMARK(BM_ReadingRoundTrip)->Iterations(20000)->UseRealTime();

// Back to back on one input, fetched as REAL,64 blocks while it runs.
void BM_Real64Throughput(benchmark::State& state) {
    RunningServer server;
    LineClient client(server.port());
    // The closing error count is there so that this line has an answer; its value is checked after
    // the run instead.
    client.ask("ROUT:SCAN (@3);:TRIG:COUN INF;TIM 0;:FORM REAL,64;:INIT;:SYST:ERR:COUN?");
    std::size_t samples = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const std::string block = client.ask("R?");
        const std::size_t digits = static_cast<std::size_t>(block[1] - '0');
        // What is left after the "#", the digit count and the length is data, 8 bytes a reading.
        // "#3800" with 800 bytes is 805 long: 805 - 2 - 3 = 800, so 100 samples. An empty block,
        // "#10", adds none.
        samples += (block.size() - 2 - digits) / 8;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Asked once the time has been taken, so stopping the run doesn't weigh on the rate.
    if (client.ask("ABOR;:SYST:ERR:COUN?") != "0") state.SkipWithError("the run failed");
    state.counters["samples_per_s"] = static_cast<double>(samples) / seconds;
}
BENCHMARK(BM_Real64Throughput)->Iterations(2000)->UseRealTime();

// The converter operations of a trace, or -1 when two of them interleave.
long WholeOperations(const std::string& trace) {
    static const std::regex access(R"((W8|W16|R8|R16) (0x25[0-6]))");
    std::vector<std::string> a;
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), access); it != std::sregex_iterator(); ++it)
        a.push_back((*it)[1].str() + " " + (*it)[2].str());
    long operations = 0;
    for (std::size_t i = 0; i < a.size(); ++operations) {
        // The longest sequence: W8 0x253, W8 0x254, W16 0x256, one or more R8 0x255, then R16
        // 0x256. With two R8 it takes six accesses and counts as one operation; a W16 0x250 among
        // them gives -1.
        if (a[i] == "W8 0x253") {
            if (i + 3 >= a.size() || a[i + 1] != "W8 0x254" || a[i + 2] != "W16 0x256") return -1;
            std::size_t j = i + 3;
            while (j < a.size() && a[j] == "R8 0x255") ++j;
            if (j == i + 3 || j >= a.size() || a[j] != "R16 0x256") return -1;
            i = j + 1;
        } else if (a[i] == "W16 0x250" || a[i] == "W16 0x252") {
            if (i + 1 >= a.size() || a[i + 1] != "W8 0x251") return -1;
            i += 2;
        } else if (a[i] == "R16 0x252") {
            i += 1;
        } else {
            return -1;
        }
    }
    return operations;
}

// Eight clients for the given seconds, each sending and reading on the
// traced card: queries answered, errors, and whether the trace stayed whole.
void BM_EightClients(benchmark::State& state) {
    const auto seconds = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        std::FILE* trace = std::tmpfile();
        std::atomic<long> queries{0}, errors{0};
        {
            // The inner scope ends the server, and joins its thread, before the trace is read
            // back, so nothing is still being written to it.
            RunningServer server(trace);
            std::vector<std::thread> clients;
            for (int k = 0; k < 8; ++k) {
                // k is captured by value because the loop changes it while the threads run. The
                // rest can be captured by reference, since the threads are joined before it goes
                // out of scope.
                clients.emplace_back([&, k] {
                    LineClient client(server.port());
                    const auto end = Clock::now() + seconds;
                    long done = 0;
                    for (int i = 0; Clock::now() < end; ++i) {
                        // For k = 3 and i = 7 the line is "SOUR2:VOLT 2;:MEAS? (@3,2)". The
                        // voltage runs from -5 to 4, and the two readings asked for make exactly
                        // one comma in a right answer.
                        const std::string answer = client.ask("SOUR" + std::to_string(1 + k % 2) + ":VOLT " +
                                                              std::to_string(i % 10 - 5) + ";:MEAS? (@" +
                                                              std::to_string(k) + ",2)");
                        if (std::count(answer.begin(), answer.end(), ',') != 1) ++errors;
                        ++done;
                    }
                    if (client.ask("SYST:ERR:COUN?") != "0") ++errors;
                    // Added once at the end, so the threads don't contend for the shared counter
                    // while they are being timed.
                    queries += done;
                });
            }
            for (std::thread& t : clients) t.join();
        }
        std::fflush(trace);
        // A stream that was written to must be repositioned or flushed before it is read.
        std::rewind(trace);
        std::string text;
        char chunk[1 << 16];
        while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, trace)) text.append(chunk, n);
        std::fclose(trace);
        state.counters["queries_per_s"] = static_cast<double>(queries) / static_cast<double>(seconds.count());
        state.counters["errors"] = static_cast<double>(errors);
        state.counters["trace_whole"] = WholeOperations(text) >= 0 ? 1 : 0;
    }
}
BENCHMARK(BM_EightClients)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A line echo in a process of its own, as the program is: recv() and send()
// on one connection.
class EchoProcess {
public:
    EchoProcess() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Bound and listening before the fork: the parent learns the port from getsockname(), and
        // a client can connect before the child has reached accept().
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("echo listen");
        port_ = ntohs(address.sin_port);
        pid_ = fork();
        if (pid_ == 0) {
            const int connection = accept(listener, nullptr, nullptr);
            const int one = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string pending;
            char chunk[1 << 16];
            for (;;) {
                const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
                // The child must leave by _exit(): returning would carry on with the benchmark in
                // a second process.
                if (n <= 0) _exit(0);
                pending.append(chunk, static_cast<std::size_t>(n));
                // Echoes the complete lines received so far and keeps the tail: of "a\nb", "a\n"
                // is sent and "b" waits for the rest.
                const std::size_t end = pending.rfind('\n');
                if (end == std::string::npos) continue;
                if (::send(connection, pending.data(), end + 1, MSG_NOSIGNAL) < 0) _exit(0);
                pending.erase(0, end + 1);
            }
        }
        // The child holds its own copy of the listener, so the port stays open.
        close(listener);
    }
    ~EchoProcess() {
        // Also ends a child that is still in accept(). One that has already exited keeps its pid
        // until waitpid(), so the signal can't reach another process.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// The program on --simulation beside two echoes, in the same run: rounds of
// 2,000 round trips each, alternated, p50 over all of them. The echo in a
// process of its own is the program's floor.
void BM_ProgramRoundTripBesideEcho(benchmark::State& state) {
    ProgramServer program;
    LineClient client(program.port());
    client.ask("SOUR1:VOLT 2.5;*OPC?");
    EchoServer echo;
    LineClient echoClient(echo.port());
    // Declared after echoClient for a reason: the forked child inherits that client's descriptor,
    // and the connection closes for good once both copies are gone. Destruction in reverse order
    // ends this child first, then closes echoClient, which lets the thread of echo finish and be
    // joined.
    EchoProcess echoProcess;
    LineClient echoProcessClient(echoProcess.port());
    std::vector<double> query, floor, processFloor;
    const auto add = [](std::vector<double>& to, const std::vector<double>& from) {
        to.insert(to.end(), from.begin(), from.end());
    };
    for (auto _ : state) {
        // Ten rounds of 2,000 make 20,000 times in each series, so p99 is element 19,800 once they
        // are sorted.
        for (int round = 0; round < 10; ++round) {
            add(floor, RoundTripMicros(2000, echoClient, "SOUR1:VOLT?"));
            add(processFloor, RoundTripMicros(2000, echoProcessClient, "SOUR1:VOLT?"));
            add(query, RoundTripMicros(2000, client, "SOUR1:VOLT?"));
        }
    }
    for (auto* v : {&query, &floor, &processFloor}) std::sort(v->begin(), v->end());
    const auto p50 = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    const auto p99 = [](const std::vector<double>& v) { return v[v.size() * 99 / 100]; };
    state.counters["p50_us"] = p50(query);
    state.counters["p99_us"] = p99(query);
    state.counters["echo_p50_us"] = p50(floor);
    state.counters["echo_process_p50_us"] = p50(processFloor);
    state.counters["echo_process_p99_us"] = p99(processFloor);
    state.counters["p50_ratio"] = p50(query) / p50(processFloor);
}
BENCHMARK(BM_ProgramRoundTripBesideEcho)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full buffer of scaled readings (4,194,304) fetched in ASCII by a client
// reading as fast as it can: delivered whole, and at what rate.
void BM_ProgramFullBufferAscii(benchmark::State& state) {
    ProgramServer program;
    LineClient client(program.port());
    constexpr std::size_t full = std::size_t{1} << 22;
    // Two inputs at 2,097,152 triggers each make the 4,194,304 readings. *OPC? answers when the
    // acquisition is complete, so the time below is that of the fetch alone.
    client.ask("ROUT:SCAN (@2,4);:TRIG:TIM 0;COUN " + std::to_string(full / 2) +
               ";:CALC:SCAL:STAT ON;:INIT;*OPC?");
    for (auto _ : state) {
        const auto start = Clock::now();
        client.send("FETC?\n");
        // Not ask(): answer() would keep the whole text and search it again from its start after
        // each recv().
        const auto [bytes, commas] = client.countLine();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["megabytes"] = static_cast<double>(bytes) / 1e6;
        // Readings are separated by commas, so there is one more reading than commas.
        state.counters["whole"] = commas + 1 == full ? 1 : 0;
        state.counters["samples_per_s"] = static_cast<double>(commas + 1) / seconds;
    }
    state.counters["peak_MB"] = program.peakMegabytes();
}
BENCHMARK(BM_ProgramFullBufferAscii)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 100,000 readings, then one line of 2,000 FETCh? read to its end.
void BM_ProgramMemoryUnderAbuse(benchmark::State& state) {
    ProgramServer program;
    LineClient client(program.port());
    client.ask("ROUT:SCAN (@6);:TRIG:TIM 0;:TRIG:COUN 100000;:CALC:SCAL:STAT ON;:INIT;*OPC?");
    std::string line;
    // No leading semicolon on the first: the line is 5 + 1,999 × 6 = 11,999 characters long.
    for (int i = 0; i < 2000; ++i) line += i == 0 ? "FETC?" : ";FETC?";
    for (auto _ : state) {
        client.send(line + "\n");
        const auto [bytes, commas] = client.countLine();
        state.counters["megabytes"] = static_cast<double>(bytes) / 1e6;
        // 99,999 commas in each answer; the answers joined by ";".
        state.counters["whole"] = commas == 2000 * 99999 ? 1 : 0;
    }
    // Read while the program is still running; the peak covers its whole life, the acquisition
    // included.
    state.counters["peak_MB"] = program.peakMegabytes();
}
BENCHMARK(BM_ProgramMemoryUnderAbuse)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
