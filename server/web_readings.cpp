/*
 * Turns the text answers of an SCPI session into one JSON text for the web page, and hands that
 * text out again until it is older than freshness_. json() is the way in: under the mutex it
 * decides whether to refresh, calls read() and returns a copy. read() queries the session, parses
 * the answers through Numbers(), drains the error queue and replaces json_ last, so an exception
 * halfway leaves the previous text whole. The mutex also keeps two requests from using the session
 * at once.
 */
#include "server/web_readings.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <string_view>

namespace vantrel::server {

namespace {

constexpr std::size_t errorsKept = 8;
constexpr int channels = 8;

// "2.5,0,9.91E37" as numbers; 9.91E37 (unknown) as null.
std::vector<nlohmann::json> Numbers(std::string_view text, char separator) {
    std::vector<nlohmann::json> values;
    while (!text.empty()) {
        // The last item has no separator after it, so find gives npos and the size is taken:
        // "2.5,0" yields 2.5 with end 3, then 0 with end 1.
        const std::size_t end = std::min(text.find(separator), text.size());
        const std::string_view item = text.substr(0, end);
        double value = 0;
        const auto [last, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        // An unreadable item still takes its place, as null, so that an index in the list remains
        // the channel's number.
        if (error != std::errc{} || !std::isfinite(value) || std::abs(value) > 9e37) values.emplace_back(nullptr);
        else values.emplace_back(value);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return values;
}

}  // namespace

WebReadings::WebReadings(scpi::CardOutputs& outputs, scpi::Identity identity,
                         std::function<std::vector<std::string>()> clients, std::chrono::milliseconds freshness)
    : session_(outputs, std::move(identity)), clients_(std::move(clients)), freshness_(freshness) {}

std::size_t WebReadings::cardReads() const {
    std::lock_guard lock(mutex_);
    return cardReads_;
}

std::string WebReadings::json() {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (json_.empty() || now - readAt_ >= freshness_) {
        try {
            read();
        } catch (const std::exception& failure) {
            // The card failed: said among the errors, the last readings kept.
            errors_.push_back(failure.what());
            if (errors_.size() > errorsKept) errors_.pop_front();
            if (json_.empty()) json_ = nlohmann::json{{"erreurs", errors_}}.dump();
        }
        // Stamped after a failure too: a failing card is tried again only once freshness_ has
        // passed, not on every request.
        readAt_ = std::chrono::steady_clock::now();
    }
    return json_;
}

void WebReadings::read() {
    // Counted before the first query, so a read that throws counts as well.
    ++cardReads_;
    const std::vector<nlohmann::json> volts = Numbers(session_.execute("MEAS:VOLT:DC? (@0:7)"), ',');
    const std::vector<nlohmann::json> ranges = Numbers(session_.execute("VOLT:RANG? (@0:7)"), ',');
    const std::vector<nlohmann::json> sent = Numbers(session_.execute("SOUR1:VOLT?;:SOUR2:VOLT?"), ';');
    // The errors met since: the session's queue, emptied.
    for (int i = 0; i < 20; ++i) {
        const std::string error = session_.execute("SYST:ERR?");
        if (error.empty() || error.starts_with("0,")) break;
        errors_.push_back(error);
        if (errors_.size() > errorsKept) errors_.pop_front();
    }
    nlohmann::json inputs = nlohmann::json::array();
    for (int channel = 0; channel < channels; ++channel) {
        // A short answer leaves the remaining channels null; the page still gets one entry per
        // channel.
        inputs.push_back({{"voie", "EA" + std::to_string(channel)},
                          {"volts", channel < static_cast<int>(volts.size()) ? volts[channel] : nullptr},
                          {"gamme", channel < static_cast<int>(ranges.size()) ? ranges[channel] : nullptr}});
    }
    nlohmann::json document = {
        {"entrees", inputs},
        {"sorties", {{"SA1", sent.size() > 0 ? sent[0] : nullptr}, {"SA2", sent.size() > 1 ? sent[1] : nullptr}}},
        {"erreurs", errors_},
        {"clients", clients_ ? clients_() : std::vector<std::string>{}}};
    json_ = document.dump();
}

}  // namespace vantrel::server
