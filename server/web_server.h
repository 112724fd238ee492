// The web side (--http PORT), on cpp-httplib: the LXI welcome page, in
// French, and the identification document (/lxi/identification), on the
// port given of every listening address, behind the same --allow as the
// other protocols. Every request is bounded: its head by cpp-httplib's
// limits (8 KiB), its body to 4 KiB, each read and write to 5 s, and a
// connection to one request (cpp-httplib looks at a kept connection every
// few milliseconds, and holds one of its threads for it: an open page would
// cost both). It commands the outputs only
// with --web-control (web_control.h). Its own threads serve it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/lxi_identification.h"
#include "server/options.h"
#include "server/web_control.h"
#include "server/web_readings.h"

namespace httplib {
class Server;
}

namespace vantrel::server {

inline constexpr std::size_t webBodyLimit = 4096;

class WebServer {
public:
    using Log = std::function<void(const std::string&)>;
    // control: none without --web-control.
    WebServer(const Options& options, DeviceFacts facts, std::unique_ptr<WebReadings> readings,
              std::unique_ptr<WebControl> control, Log log);
    ~WebServer();

    // Binds every listening address on the port of --http (the port the
    // first one got, with 0), logs "HTTP sur ..." for each and serves.
    // False, said, when none can be bound.
    bool start();
    std::uint16_t port() const { return facts_.httpPort; }
    void stop();

private:
    void route(httplib::Server& server);

    const Options& options_;
    DeviceFacts facts_;
    std::unique_ptr<WebReadings> readings_;
    std::unique_ptr<WebControl> control_;
    Log log_;
    std::vector<std::unique_ptr<httplib::Server>> servers_;
    std::vector<std::thread> threads_;
};

}  // namespace vantrel::server
