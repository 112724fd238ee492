// The command line of vantrel-scpi.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/card_backend.h"
#include "launch/command_line_end.h"
#include "server/peer_filter.h"

namespace vantrel::server {

inline constexpr const char* programName = "vantrel-scpi";
inline constexpr std::uint16_t scpiPort = 5025;

struct ListenAddress {
    std::string address;  // "127.0.0.1", "::1"
    std::uint16_t port = scpiPort;
    bool operator==(const ListenAddress&) const = default;
};

struct Options {
    CardChoice card;
    std::vector<ListenAddress> listen;  // 127.0.0.1:5025 and [::1]:5025 unless named
    bool listenNamed = false;
    PeerFilter allow;  // everyone unless --allow; required beyond loopback
    std::size_t maxClients = 8;
    // A client that takes none of its answers for this long is dropped.
    std::chrono::milliseconds writeTimeout{10000};
    // A client silent for this long is dropped; zero for never.
    std::chrono::milliseconds idleTimeout{0};
    // VXI-11 (TCPIP::host::INSTR) beside the raw socket, on the same
    // addresses; its links are bounded by maxClients too, apart from the
    // socket clients, in twice as many connections, half of them at most
    // for one connection.
    bool vxi11 = true;
    // The waveforms' and the timed runs' threads in real time
    // (acquisition/realtime.h).
    bool realtime = false;
    // The memory, in MiB, the readings of every client share.
    std::size_t memoryMebibytes = 48;
    // Announced by mDNS (announcer.h).
    bool announce = false;
    // The web side's port on the listening addresses (web_server.h); none
    // without --http, 0 for one the system picks.
    std::optional<std::uint16_t> httpPort;
    // The file of the web side's user and password (web_control.h); the
    // outputs are commanded from the page only with it.
    std::string webControlFile;
};

struct ParsedOptions {
    using Outcome = launch::CommandLineOutcome;
    Outcome outcome = Outcome::run;
    Options options;
    std::string error;  // French, for Outcome::error
};

ParsedOptions ParseOptions(int argc, const char* const* argv);

// "[::1]:5025" or "127.0.0.1:5025".
std::string AddressText(const ListenAddress& address);
// An address only this machine reaches (127.0.0.0/8, ::1).
bool IsLoopback(const std::string& address);

extern const char* const usageText;

}  // namespace vantrel::server
