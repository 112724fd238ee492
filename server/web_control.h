// The outputs set from the web page, only with --web-control FILE: SA1 or
// SA2 in volts, or both back to 0 V, through an SCPI session of the web
// side's own, so that the family's bounds (-222), the outputs held by other
// clients or programs (-221) and the guardian apply as to any client.
// A command is taken only when all of these hold:
// - the peer is on loopback (the password travels in the request: it must
//   not cross a network in clear; from elsewhere, through an SSH tunnel);
// - its Authorization (Basic) names the user and password of FILE;
// - its Origin is the page's own (http:// and the Host the browser used);
// - it carries the page's token (X-Jeton), drawn at start.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "scpi/card_outputs.h"
#include "scpi/session.h"

namespace vantrel::server {

struct Credentials {
    std::string user;
    std::string password;
};

// The first line of the file, "user:password"; nothing (said in error) when
// unreadable or not of that form.
std::optional<Credentials> ReadCredentials(const std::string& path, std::string& error);

struct ControlRequest {
    std::string peer;           // the client's address
    std::string authorization;  // its Authorization header
    std::string origin;         // its Origin header
    std::string host;           // its Host header
    std::string token;          // its X-Jeton header
    std::string output;         // "SA1", "SA2", or "reset"
    std::string volts;          // for an output
};

struct ControlAnswer {
    int status = 200;
    std::string text;  // French
};

class WebControl {
public:
    WebControl(scpi::CardOutputs& outputs, scpi::Identity identity, Credentials credentials);
    const std::string& token() const { return token_; }
    ControlAnswer handle(const ControlRequest& request);

private:
    std::mutex mutex_;
    scpi::Session session_;
    Credentials credentials_;
    std::string token_;
};

}  // namespace vantrel::server
