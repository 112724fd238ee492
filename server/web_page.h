// The LXI welcome page, in French, made whole on the server: no script,
// style sheet or font fetched from elsewhere.
#pragma once

#include <string>

#include "server/lxi_identification.h"

namespace vantrel::server {

// token: the control's, with --web-control (its form shown); empty without.
std::string WelcomePage(const DeviceFacts& facts, const std::string& address, const std::string& token = {});
// The page's script, served from the same origin (/vantrel.js): it asks
// /mesures twice a second and writes the values in place.
extern const char* const pageScript;

}  // namespace vantrel::server
