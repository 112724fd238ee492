// What the web page shows live, read through an SCPI session of its own
// (as any client's, under the same outputs' rules): EA0 to EA7 with their
// ranges, SA1 and SA2 as last sent, and the errors met, as JSON. However
// many pages are open, the card is read at most once per freshness: a
// reading younger than that is given again.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "scpi/card_outputs.h"
#include "scpi/session.h"

namespace vantrel::server {

class WebReadings {
public:
    // clients: the server's clients' addresses, asked on each reading.
    WebReadings(scpi::CardOutputs& outputs, scpi::Identity identity,
                std::function<std::vector<std::string>()> clients,
                std::chrono::milliseconds freshness = std::chrono::milliseconds{200});
    // {"entrees":[{"voie":"EA0","volts":1.5,"gamme":10},...],
    //  "sorties":{"SA1":2.5,"SA2":null},"erreurs":["..."],"clients":["..."]}
    std::string json();
    // How many times the card was read (for the figures).
    std::size_t cardReads() const;

private:
    void read();

    mutable std::mutex mutex_;
    scpi::Session session_;
    std::function<std::vector<std::string>()> clients_;
    std::chrono::milliseconds freshness_;
    std::chrono::steady_clock::time_point readAt_{};
    std::string json_;
    std::deque<std::string> errors_;
    std::size_t cardReads_ = 0;
};

}  // namespace vantrel::server
