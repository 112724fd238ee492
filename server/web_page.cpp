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
    page += "</ul>\n<p><a href=\"/lxi/identification\">Document d'identification LXI</a></p>\n</section>\n";
    // The readings, written in place by the script; read out politely.
    page += "<section aria-labelledby=\"mesures\">\n<h2 id=\"mesures\">Entrées</h2>\n"
            "<table>\n<thead><tr><th scope=\"col\">Voie</th>"
            "<th scope=\"col\">Tension (V)</th><th scope=\"col\">Gamme (± V)</th></tr></thead>\n<tbody>\n";
    for (int channel = 0; channel < 8; ++channel) {
        const std::string name = "EA" + std::to_string(channel);
        page += "<tr><th scope=\"row\">" + name + "</th><td><output id=\"" + name + "\" aria-live=\"polite\">—</output>"
                "</td><td id=\"" + name + "-gamme\">—</td></tr>\n";
    }
    page += "</tbody>\n</table>\n</section>\n"
            "<section aria-labelledby=\"sorties\">\n<h2 id=\"sorties\">Sorties</h2>\n<table>\n"
            "<tr><th scope=\"row\">SA1 (V)</th><td><output id=\"SA1\" aria-live=\"polite\">—</output></td></tr>\n"
            "<tr><th scope=\"row\">SA2 (V)</th><td><output id=\"SA2\" aria-live=\"polite\">—</output></td></tr>\n"
            "</table>\n</section>\n"
            "<section aria-labelledby=\"erreurs-titre\">\n<h2 id=\"erreurs-titre\">Erreurs</h2>\n"
            "<ul id=\"erreurs\" aria-live=\"assertive\"></ul>\n</section>\n"
            "<section aria-labelledby=\"clients-titre\">\n<h2 id=\"clients-titre\">Clients du serveur</h2>\n"
            "<ul id=\"clients\" aria-live=\"polite\"></ul>\n</section>\n"
            "<p id=\"etat\" role=\"status\">Mesures en attente du script de la page.</p>\n"
            "</main>\n<script src=\"/vantrel.js\"></script>\n</body>\n</html>\n";
    return page;
}

const char* const pageScript = R"js("use strict";
// Twice a second, the readings of /mesures written in place.
const text = (value, digits) => value === null || value === undefined ? "inconnue" : value.toFixed(digits);
function list(id, items, empty) {
  const ul = document.getElementById(id);
  const wanted = items.length ? items : [empty];
  if (ul.children.length === wanted.length && [...ul.children].every((li, i) => li.textContent === wanted[i])) return;
  ul.replaceChildren(...wanted.map((item) => { const li = document.createElement("li"); li.textContent = item; return li; }));
}
function set(id, value) {
  const element = document.getElementById(id);
  if (element.textContent !== value) element.textContent = value;
}
async function refresh() {
  try {
    const response = await fetch("/mesures", {cache: "no-store"});
    if (!response.ok) throw new Error("HTTP " + response.status);
    const state = await response.json();
    for (const input of state.entrees || []) {
      set(input.voie, text(input.volts, 3));
      set(input.voie + "-gamme", text(input.gamme, 0));
    }
    if (state.sorties) {
      set("SA1", text(state.sorties.SA1, 3));
      set("SA2", text(state.sorties.SA2, 3));
    }
    list("erreurs", state.erreurs || [], "aucune");
    list("clients", state.clients || [], "aucun");
    set("etat", "Mesures à jour à " + new Date().toLocaleTimeString("fr-FR"));
  } catch (error) {
    set("etat", "Mesures indisponibles : " + error.message);
  }
  setTimeout(refresh, 500);
}
refresh();
)js";

}  // namespace vantrel::server
