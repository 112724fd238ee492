/*
 * Builds the XML identification text and the VISA resource names from the facts and one address,
 * holding no state of its own. IdentificationDocument writes through Element, which escapes each
 * value, and takes its instrument addresses from VisaResources. Both bracket IPv6 hosts through
 * HostPart.
 */
#include "server/lxi_identification.h"

namespace vantrel::server {

namespace {

std::string HostPart(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

std::string Element(const char* name, const std::string& value, const char* indent = "  ") {
    return std::string(indent) + "<" + name + ">" + Escaped(value) + "</" + name + ">\n";
}

}  // namespace

// Each character is looked at once and the result is never read again, so the ampersand of an
// entity is not escaped twice: "a<b" gives "a&lt;b". Bytes of UTF-8 accents pass unchanged.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::vector<std::string> VisaResources(const DeviceFacts& facts, const std::string& address) {
    std::vector<std::string> resources;
    const std::string host = HostPart(address);
    if (facts.vxi11) resources.push_back("TCPIP::" + host + "::INSTR");
    // Port 0 means no raw socket, so no SOCKET resource is named; with VXI-11 off too, the list is
    // empty.
    if (facts.scpiPort) resources.push_back("TCPIP::" + host + "::" + std::to_string(facts.scpiPort) + "::SOCKET");
    return resources;
}

std::string IdentificationDocument(const DeviceFacts& facts, const std::string& address) {
    const std::string base = "http://" + HostPart(address) + ":" + std::to_string(facts.httpPort);
    const bool v6 = address.find(':') != std::string::npos;
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<LXIDevice xmlns=\"http://www.lxistandard.org/InstrumentIdentification/1.0\">\n";
    xml += Element("Manufacturer", facts.manufacturer);
    xml += Element("Model", facts.model);
    xml += Element("SerialNumber", facts.serialNumber);
    xml += Element("FirmwareRevision", facts.firmware);
    xml += Element("ManufacturerDescription", facts.simulated ? "Carte d'acquisition Vantrel, simulée"
                                                              : "Carte d'acquisition Vantrel");
    xml += Element("HomepageURL", base + "/");
    xml += Element("UserDescription", "vantrel-scpi sur " + facts.hostName);
    xml += Element("IdentificationURL", base + "/lxi/identification");
    // Written by hand because Element takes neither attributes nor children; these pieces are all
    // literals, so nothing here needs escaping.
    xml += "  <Interface InterfaceType=\"LXI\" IPType=\"" + std::string(v6 ? "IPv6" : "IPv4") +
           "\" InterfaceName=\"réseau\">\n";
    for (const std::string& resource : VisaResources(facts, address))
        xml += Element("InstrumentAddressString", resource, "    ");
    xml += Element("Hostname", facts.hostName, "    ");
    // The bare address, without the brackets that the URLs and resources carry.
    xml += Element("IPAddress", address, "    ");
    xml += "  </Interface>\n";
    xml += Element("LXIVersion", "1.5");
    xml += "</LXIDevice>\n";
    return xml;
}

}  // namespace vantrel::server
