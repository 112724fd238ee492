// The server announced on the local network by mDNS/DNS-SD, through the
// avahi-daemon's client library: _scpi-raw._tcp (the raw socket),
// _vxi-11._tcp (the portmapper, port 111, where VXI-11 clients look) and,
// with a web side, _lxi._tcp (its HTTP port), each with the LXI TXT records.
// On a name already taken on the network, Avahi's alternative name
// ("Carte Vantrel sur hôte #2") is taken and said. Without avahi-daemon,
// one line says so and the server goes on; the announcement follows when
// the daemon comes. Avahi's own thread runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::server {

struct Announcement {
    std::uint16_t scpiPort = 0;  // 0: not announced
    bool vxi11 = false;
    std::uint16_t httpPort = 0;  // 0: no _lxi._tcp
    // "key=value" strings of every service's TXT record.
    std::vector<std::string> txt;
};

// The TXT records an LXI device gives with each of its services.
std::vector<std::string> LxiTxtRecords(const std::string& manufacturer, const std::string& model,
                                       const std::string& serialNumber, const std::string& firmware);

class Announcer {
public:
    using Log = std::function<void(const std::string&)>;
    // Starts at once; nothing of it throws (a failure is said).
    Announcer(Announcement announcement, Log log);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vantrel::server
