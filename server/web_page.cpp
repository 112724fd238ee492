#include "server/web_page.h"

namespace vantrel::server {

std::string WelcomePage(const DeviceFacts& facts, const std::string& address) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" + Escaped(facts.model + " sur " + facts.hostName) + "</title>\n"
        "<style>body{font-family:sans-serif;margin:1.5em;max-width:50em}"
        "th{text-align:left;padding-right:1em}td,th{padding:.2em .5em}"
        "a:focus,button:focus,input:focus{outline:3px solid #1a5fb4}</style>\n"
        "</head>\n<body>\n<main>\n<h1>Carte Vantrel sur " + Escaped(facts.hostName) + "</h1>\n"
        "<section aria-labelledby=\"identite\">\n<h2 id=\"identite\">Identité</h2>\n<table>\n";
    const auto row = [&](const char* name, const std::string& value) {
        page += "<tr><th scope=\"row\">" + std::string(name) + "</th><td>" + Escaped(value) + "</td></tr>\n";
    };
    row("Fabricant", facts.manufacturer);
    row("Modèle", facts.model);
    row("Numéro de série", facts.serialNumber);
    row("Version du micrologiciel", facts.firmware);
    row("Nom d'hôte", facts.hostName);
    row("Adresse", address);
    row("Carte", facts.simulated ? "simulée" : "réelle");
    page += "</table>\n</section>\n"
            "<section aria-labelledby=\"ressources\">\n<h2 id=\"ressources\">Ressources VISA</h2>\n<ul>\n";
    for (const std::string& resource : VisaResources(facts, address))
        page += "<li><code>" + Escaped(resource) + "</code></li>\n";
    page += "</ul>\n<p><a href=\"/lxi/identification\">Document d'identification LXI</a></p>\n</section>\n"
            "</main>\n</body>\n</html>\n";
    return page;
}

}  // namespace vantrel::server
