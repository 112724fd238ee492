// The command line of vantrel-mqtt.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "card/card_backend.h"
#include "launch/command_line_end.h"

namespace vantrel::mqtt {

inline constexpr const char* programName = "vantrel-mqtt";

enum class PayloadForm { sparkplug, json };

struct Broker {
    std::string host = "localhost";
    std::uint16_t port = 1883;
    bool tls = false;  // mqtts://
};

struct Options {
    CardChoice card;
    Broker broker;
    std::string group = "vantrel";
    std::string node;  // the host name unless named
    std::vector<std::uint8_t> inputs{0, 1, 2, 3, 4, 5, 6, 7};
    std::uint8_t range = 0;   // range index, ±10 V
    unsigned rate = 100;      // samples per second and input, 1 to 1000
    std::chrono::milliseconds block{100};
    PayloadForm payload = PayloadForm::sparkplug;
    std::size_t bufferMebibytes = 64;
    std::string cafile, cert, key;
    std::string credentials;  // a file: the user name, then the password
};

struct ParsedOptions {
    using Outcome = launch::CommandLineOutcome;
    Outcome outcome = Outcome::run;
    Options options;
    std::string error;  // French, for Outcome::error
};

ParsedOptions ParseOptions(int argc, const char* const* argv);

// mqtt://host:port, mqtts://host:port, [::1] for IPv6; the port defaults to
// 1883 (8883 with TLS). Nothing when it is none of these.
std::optional<Broker> ParseBroker(std::string_view text);

// A Sparkplug group or node name: not empty, none of / + #.
bool IsTopicName(std::string_view name);

struct Credentials {
    std::string user, password;
};
// The first line of the file is the user name, the second the password.
// Throws std::runtime_error (French) when it cannot be read.
Credentials ReadCredentials(const std::string& path);

extern const char* const usageText;

}  // namespace vantrel::mqtt
