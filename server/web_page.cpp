/*
 * Builds the French welcome page as one string and holds the script that keeps it up to date. The
 * page is sent with dashes where the readings go; the script then fetches /mesures and writes each
 * value into the element whose id matches. The ids in the markup and those in the script are
 * therefore one contract and must change together. When a token is given, the page also carries a
 * form whose commands the script posts to /commande.
 */
#include "server/web_page.h"

namespace vantrel::server {

// An empty token means a page without control: both the meta element and the form are left out.
// They must stay paired, because the script reads the meta's content as soon as it finds the form,
// and a form without it would throw there. The address is passed in beside the facts and serves
// both the identity table and the VISA resources.
std::string WelcomePage(const DeviceFacts& facts, const std::string& address, const std::string& token) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
        (token.empty() ? std::string() : "<meta name=\"jeton\" content=\"" + Escaped(token) + "\">\n") +
        "<title>" + Escaped(facts.model + " sur " + facts.hostName) + "</title>\n"
        "<style>body{font-family:sans-serif;margin:1.5em;max-width:50em}"
        "th{text-align:left;padding-right:1em}td,th{padding:.2em .5em}"
        "a:focus,button:focus,input:focus{outline:3px solid #1a5fb4}</style>\n"
        "</head>\n<body>\n<main>\n<h1>Carte Vantrel sur " + Escaped(facts.hostName) + "</h1>\n"
        "<section aria-labelledby=\"identite\">\n<h2 id=\"identite\">Identité</h2>\n<table>\n";
    // Appends to page through the captured reference, so the order of the calls is the order of
    // the rows. The value goes through Escaped; the name does not, and must stay a literal fit for
    // HTML.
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
            "<th scope=\"col\">Tension (V)</th><th scope=\"col\">Calibre (± V)</th></tr></thead>\n<tbody>\n";
    // Gives the ids EA0 to EA7 for the volts and EA0-gamme to EA7-gamme for the ranges. A reading
    // whose voie is "EA3" fills EA3 and EA3-gamme. If /mesures named a channel with no such
    // element, set() would throw, the rest of that refresh would be skipped and the status line
    // would show the error.
    for (int channel = 0; channel < 8; ++channel) {
        const std::string name = "EA" + std::to_string(channel);
        page += "<tr><th scope=\"row\">" + name + "</th><td><output id=\"" + name + "\" aria-live=\"polite\">—</output>"
                "</td><td id=\"" + name + "-gamme\">—</td></tr>\n";
    }
    // Unlike the inputs, the two outputs are named one by one in the script, so another output
    // needs a row here and a set() call there.
    page += "</tbody>\n</table>\n</section>\n"
            "<section aria-labelledby=\"sorties\">\n<h2 id=\"sorties\">Sorties</h2>\n<table>\n"
            "<tr><th scope=\"row\">SA1 (V)</th><td><output id=\"SA1\" aria-live=\"polite\">—</output></td></tr>\n"
            "<tr><th scope=\"row\">SA2 (V)</th><td><output id=\"SA2\" aria-live=\"polite\">—</output></td></tr>\n"
            "</table>\n</section>\n";
    // The form has no action or method: the script intercepts the submit and sends the fields
    // itself. The option texts are also the values sent, and must stay the names
    // WebControl::handle accepts. The reset button has type "button", so it does not submit the
    // form and works with the voltage field empty.
    if (!token.empty())
        page += "<section aria-labelledby=\"commande-titre\">\n<h2 id=\"commande-titre\">Commande des sorties</h2>\n"
                "<form id=\"commande\">\n"
                "<p><label for=\"utilisateur\">Utilisateur</label> "
                "<input id=\"utilisateur\" name=\"utilisateur\" autocomplete=\"username\" required></p>\n"
                "<p><label for=\"mot-de-passe\">Mot de passe</label> "
                "<input id=\"mot-de-passe\" type=\"password\" autocomplete=\"current-password\" required></p>\n"
                "<p><label for=\"sortie\">Sortie</label> <select id=\"sortie\" name=\"sortie\">"
                "<option>SA1</option><option>SA2</option></select></p>\n"
                "<p><label for=\"volts\">Tension (V)</label> "
                "<input id=\"volts\" name=\"volts\" type=\"number\" step=\"0.001\" required></p>\n"
                "<p><button id=\"envoyer\" type=\"submit\">Envoyer</button> "
                "<button id=\"remettre\" type=\"button\">Remettre les sorties à 0 V</button></p>\n"
                "<p><output id=\"reponse\" role=\"status\" aria-live=\"polite\"></output></p>\n"
                "</form>\n</section>\n";
    // Both lists start empty and are filled by the first refresh, with "aucune" or "aucun" when
    // there is nothing to show. The status text stays as written if the script never runs. The
    // script element comes last, so the elements it looks up already exist when it starts.
    page += "<section aria-labelledby=\"erreurs-titre\">\n<h2 id=\"erreurs-titre\">Erreurs</h2>\n"
            "<ul id=\"erreurs\" aria-live=\"assertive\"></ul>\n</section>\n"
            "<section aria-labelledby=\"clients-titre\">\n<h2 id=\"clients-titre\">Clients du serveur</h2>\n"
            "<ul id=\"clients\" aria-live=\"polite\"></ul>\n</section>\n"
            "<p id=\"etat\" role=\"status\">Mesures en attente du script de la page.</p>\n"
            "</main>\n<script src=\"/vantrel.js\"></script>\n</body>\n</html>\n";
    return page;
}

// The js delimiter lets the script contain a parenthesis followed by a quote. refresh() schedules
// the next run only after the current one has finished or failed, so slow answers never overlap.
// Texts are rewritten only when they differ, which keeps live regions from announcing unchanged
// values: 2.5 volts shows as "2,500", a 2.5 range as "2,5". Credentials are encoded to UTF-8 bytes
// before btoa, which throws on characters above 255; the server encodes the bytes of its file the
// same way, so an accented password matches if that file is UTF-8.
const char* const pageScript = R"js("use strict";
// Twice a second, the readings of /mesures written in place.
// Numbers with the decimal comma, as the page is French; a range as it is
// (2,5 and 1,25 whole), the volts to the millivolt.
const text = (value, digits) => value === null || value === undefined ? "inconnue"
    : (digits === undefined ? String(value) : value.toFixed(digits)).replace(".", ",");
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
      set(input.voie + "-gamme", text(input.gamme));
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
// The outputs' form, with --web-control: the user's name and password, and
// the page's token, with each command.
const form = document.getElementById("commande");
if (form) {
  const token = document.querySelector('meta[name="jeton"]').content;
  const send = async (fields) => {
    const who = new TextEncoder().encode(document.getElementById("utilisateur").value + ":" +
                                         document.getElementById("mot-de-passe").value);
    const response = await fetch("/commande", {
      method: "POST", cache: "no-store", credentials: "omit",
      headers: {"Authorization": "Basic " + btoa(String.fromCharCode(...who)), "X-Jeton": token},
      body: new URLSearchParams(fields)});
    document.getElementById("reponse").textContent = (await response.text()).trim();
  };
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    send({sortie: document.getElementById("sortie").value, volts: document.getElementById("volts").value});
  });
  document.getElementById("remettre").addEventListener("click", () => send({sortie: "reset"}));
}
)js";

}  // namespace vantrel::server
