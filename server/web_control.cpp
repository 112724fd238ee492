/*
 * Checks a web request to set the outputs and turns it into an SCPI command for one session shared
 * by all requests. handle() tests the peer, origin, token and credentials before it builds the
 * command, then runs it under the mutex and reads the session's error queue to choose the HTTP
 * status. The credentials come from ReadCredentials(), and the token is drawn once, when the
 * object is built.
 */
#include "server/web_control.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "server/options.h"

namespace vantrel::server {

namespace {

// Compares without telling where the texts differ.
bool SameSecret(const std::string& a, const std::string& b) {
    // A length mismatch is recorded here and the loop still runs over all of a. The index wraps
    // around b when b is shorter, and an empty b matches nothing, not even an empty a.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i % (b.empty() ? 1 : b.size())];
    return difference == 0 && !b.empty();
}

std::string Base64(const std::string& text) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        // The casts keep bytes above 127 from turning negative and filling the upper bits. Three
        // bytes give four digits: "a:b" becomes "YTpi".
        const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
        out += {digits[v >> 18 & 63], digits[v >> 12 & 63], digits[v >> 6 & 63], digits[v & 63]};
    }
    // One or two bytes may remain, padded to four characters: "a" gives "YQ==" and "a:" gives
    // "YTo=".
    if (i + 1 == text.size()) {
        const unsigned v = (unsigned char)text[i] << 16;
        out += {digits[v >> 18 & 63], digits[v >> 12 & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8;
        out += {digits[v >> 18 & 63], digits[v >> 12 & 63], digits[v >> 6 & 63], '='};
    }
    return out;
}

std::string NewToken() {
    std::random_device random;
    std::string token;
    char hex[9];
    for (int i = 0; i < 8; ++i) {
        // The zero padding keeps each draw at 8 digits (255 gives 000000ff), so the token has 64
        // characters.
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
        token += hex;
    }
    return token;
}

std::string WithoutMappedPrefix(std::string address) {
    if (address.starts_with("::ffff:") && address.find('.') != std::string::npos) address = address.substr(7);
    return address;
}

}  // namespace

std::optional<Credentials> ReadCredentials(const std::string& path, std::string& error) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        error = "--web-control : « " + path + " » illisible";
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    // The split is at the first colon, so a password may contain others: "lab:a:b" gives user
    // "lab" and password "a:b". Neither part may be empty.
    if (colon == std::string::npos || colon == 0 || colon + 1 == line.size()) {
        error = "--web-control : la première ligne de « " + path + " » n'est pas UTILISATEUR:MOT_DE_PASSE";
        return std::nullopt;
    }
    return Credentials{line.substr(0, colon), line.substr(colon + 1)};
}

WebControl::WebControl(scpi::CardOutputs& outputs, scpi::Identity identity, Credentials credentials)
    : session_(outputs, std::move(identity)), credentials_(std::move(credentials)), token_(NewToken()) {}

ControlAnswer WebControl::handle(const ControlRequest& request) {
    if (!IsLoopback(WithoutMappedPrefix(request.peer)))
        return {403, "commande refusée : seulement depuis cette machine (tunnel SSH depuis une autre)"};
    if (request.origin.empty() || request.origin != "http://" + request.host)
        return {403, "commande refusée : requête venue d'un autre site"};
    if (!SameSecret(request.token, token_)) return {403, "commande refusée : jeton de la page absent ou faux"};
    if (!SameSecret(request.authorization, "Basic " + Base64(credentials_.user + ":" + credentials_.password)))
        return {401, "commande refusée : identifiants absents ou faux"};

    std::string command;
    if (request.output == "reset") {
        // The colon before SOUR2 restarts from the SCPI root; without it the header would be read
        // relative to SOUR1.
        command = "SOUR1:VOLT 0;:SOUR2:VOLT 0";
    } else if (request.output == "SA1" || request.output == "SA2") {
        // A number only: nothing of the request reaches the session as text.
        double volts = 0;
        const char* first = request.volts.data();
        const char* last = first + request.volts.size();
        const auto [end, failure] = std::from_chars(first, last, volts);
        // The whole text must be consumed, so "1.5V" and "2,5" are refused; from_chars also reads
        // "inf" and "nan", hence the isfinite test.
        if (request.volts.empty() || failure != std::errc{} || end != last || !std::isfinite(volts))
            return {400, "« " + request.volts.substr(0, 32) + " » n'est pas une tension"};
        char text[64];
        std::snprintf(text, sizeof text, "SOUR%c:VOLT %.6g", request.output.back(), volts);
        command = text;
    } else {
        return {400, "sortie inconnue (SA1, SA2 ou reset)"};
    }
    // The lock covers the command and its error query together, so one request cannot read the
    // error of another.
    std::lock_guard lock(mutex_);
    try {
        session_.execute(command);
    } catch (const std::exception& failure) {
        return {500, failure.what()};
    }
    const std::string error = session_.execute("SYST:ERR?");
    if (!error.starts_with("0,")) {
        // The remaining errors are drained, in at most 20 reads, so that they are not blamed on
        // the next command.
        for (int i = 0; i < 20 && !session_.execute("SYST:ERR?").starts_with("0,"); ++i) {
        }
        return {409, "refusé : " + error};
    }
    return {200, request.output == "reset" ? "sorties remises à 0 V" : request.output + " réglée"};
}

}  // namespace vantrel::server
