// What the web side tells of the instrument: the LXI identification
// document (/lxi/identification) and the welcome page, both made from the
// same facts and the address the client reached (never the Host header a
// client writes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::server {

struct DeviceFacts {
    std::string manufacturer = "Vantrel";
    std::string model = "vantrel-scpi";
    std::string serialNumber;  // "SIMULATION" or "0", as *IDN? says
    std::string firmware;
    bool simulated = false;
    std::string hostName;
    std::uint16_t scpiPort = 0;   // 0: no raw socket
    bool vxi11 = false;
    std::uint16_t httpPort = 0;
};

// "TCPIP::10.0.0.5::INSTR", "TCPIP::10.0.0.5::5025::SOCKET" for a client
// that reached address; an IPv6 one in brackets.
std::vector<std::string> VisaResources(const DeviceFacts& facts, const std::string& address);
// The XML document, in the LXI identification schema's namespace.
std::string IdentificationDocument(const DeviceFacts& facts, const std::string& address);
// The text escaped for XML and HTML content and attributes.
std::string Escaped(const std::string& text);

}  // namespace vantrel::server
