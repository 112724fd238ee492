/*
 * Turns the command line into an Options value and reads the credentials file. ParseOptions walks
 * the arguments once, handing values to small readers for numbers, inputs and the broker address,
 * then checks the rules that bind several options together, since these may come in any order. Bad
 * arguments are thrown as a Failure inside the file and leave ParseOptions as an error outcome
 * with its text. ReadCredentials is called separately, and reports through std::runtime_error
 * instead.
 */
#include "mqtt/options.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "acquisition/sample.h"

namespace vantrel::mqtt {

const char* const usageText =
    "Utilisation : vantrel-mqtt [--simulation [--fault=no-card|refused]] [--trace]\n"
    "                           [--broker mqtt[s]://HÔTE:PORT] [--group GROUPE] [--node NŒUD]\n"
    "                           [--inputs EAn[,EAm...]] [--range R] [--rate HZ] [--block MS]\n"
    "                           [--payload sparkplug|json] [--buffer Mio]\n"
    "                           [--cafile FICHIER] [--cert FICHIER --key FICHIER] [--credentials FICHIER]\n"
    "Les entrées de la carte sur un courtier MQTT, en nœud Sparkplug B (spBv1.0/GROUPE/.../NŒUD,\n"
    "appareil « carte ») ; les commandes DCMD de SA1 et SA2 en volts, NCMD Rebirth.\n"
    "--broker : le courtier (mqtt://localhost:1883 par défaut ; mqtts:// : TLS, port 8883) ;\n"
    "--group, --node : les noms Sparkplug (vantrel, le nom de la machine) ;\n"
    "--inputs : entrées publiées (toutes) ; --range : calibre en volts, 10, 5, 2.5, 1.25 ou 1 (10) ;\n"
    "--rate : mesures par seconde et par entrée, 1 à 1000 (100) ;\n"
    "--block : durée d'un bloc publié, en millisecondes, 10 à 10000 (100) ;\n"
    "--payload json : un objet JSON par bloc sur vantrel/GROUPE/NŒUD/carte, sans commandes ;\n"
    "--buffer : mémoire des blocs en attente du courtier, en Mio (64) ; au-delà, les plus anciens\n"
    "           sont perdus et comptés (métrique Perdus) ;\n"
    "--cafile : autorités du courtier (TLS) ; --cert, --key : certificat du client ;\n"
    "--credentials : fichier, ligne 1 le nom d'utilisateur, ligne 2 le mot de passe ;\n"
    "--simulation : carte simulée ; --fault : sa panne (no-card, refused) ;\n"
    "--trace : chaque accès aux ports sur la sortie d'erreur.\n"
    "L'arrêt (SIGINT, SIGTERM) remet à 0 V les sorties ; une fin brutale aussi (le gardien).\n";

namespace {

// Carries the French message from wherever an argument is found wrong to the single catch in
// ParseOptions. It is not a std::exception, so a handler for those would not catch it.
struct Failure {
    std::string text;
};

// A whole number, its unit (symbol) written after it or not: "100", "100Hz"
// and "100 Hz" alike, as the family's other options take theirs.
unsigned Number(std::string_view option, std::string_view text, unsigned least, unsigned most, const char* unit,
                std::string_view symbol) {
    std::string_view digits = text;
    // The strict comparison leaves a lone "Hz" untouched, so it is refused as not being a number
    // instead of being cut down to nothing.
    if (digits.size() > symbol.size() && digits.substr(digits.size() - symbol.size()) == symbol) {
        digits.remove_suffix(symbol.size());
        // One space at most is dropped: "100 Hz" becomes "100", while two spaces leave one behind,
        // which the end check below refuses.
        if (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    }
    unsigned value = 0;
    // from_chars takes no sign for an unsigned and skips no leading space, so "-5", "+5" and " 5"
    // fail here.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const std::string range = std::to_string(least) + " à " + std::to_string(most) + unit;
    // The end must be reached, or "100x" would pass as 100. A number too large for unsigned is let
    // through to the next test, because it is a whole number and deserves the out-of-range
    // message.
    if (digits.empty() || end != digits.data() + digits.size() || (error != std::errc{} && error != std::errc::result_out_of_range))
        throw Failure{std::string(option) + " : « " + std::string(text) + " » n'est pas un nombre entier (" + range + ")"};
    if (error == std::errc::result_out_of_range || value < least || value > most)
        throw Failure{std::string(option) + " : « " + std::string(text) + " » hors de " + range};
    return value;
}

// Reads a comma-separated list such as "EA0,ea3" into channels 0 and 3, keeping the order given.
// An empty name, an unknown one or a repeated one throws a Failure.
std::vector<std::uint8_t> Inputs(std::string_view text) {
    std::vector<std::uint8_t> inputs;
    std::size_t start = 0;
    // The bound includes text.size() so that an empty text or a trailing comma yields one more,
    // empty name, which is refused. In "EA0," start becomes 4, equal to the size, and the loop
    // runs again; after "EA0" it is 4 against a size of 3, and the loop ends.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view name = text.substr(start, comma - start);
        if (name.size() != 3 || (name[0] != 'E' && name[0] != 'e') || (name[1] != 'A' && name[1] != 'a') ||
            name[2] < '0' || name[2] > '7')
            throw Failure{"--inputs : « " + std::string(name) + " » n'est pas une entrée (EA0 à EA7)"};
        const auto channel = static_cast<std::uint8_t>(name[2] - '0');
        for (const std::uint8_t known : inputs)
            if (known == channel) throw Failure{"--inputs : " + InputName(channel) + " donnée deux fois"};
        inputs.push_back(channel);
        start = comma + 1;
    }
    return inputs;
}

// Gives the default node name. A host name that can't be read, or that would not do as a topic
// level, is replaced by a fixed one, so the result passes IsTopicName in each case.
std::string HostName() {
    char name[256] = {};
    // One byte less than the array is offered, so the last zero stays in place even if the name is
    // cut without a terminator.
    if (gethostname(name, sizeof name - 1) != 0 || !IsTopicName(name)) return "vantrel";
    return name;
}

}  // namespace

// In MQTT "/" separates topic levels and "+" and "#" are wildcards, so a name holding one would
// change the topic's shape. The null character is refused as well, since MQTT forbids it in
// topics.
bool IsTopicName(std::string_view name) {
    return !name.empty() && name.find_first_of("/+#") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Peels the text from the left: scheme, host, then port. The scheme sets the default port, which
// an explicit one replaces at the end.
std::optional<Broker> ParseBroker(std::string_view text) {
    Broker broker;
    if (text.starts_with("mqtts://")) {
        broker.tls = true;
        broker.port = 8883;
        text.remove_prefix(8);
    } else if (text.starts_with("mqtt://")) {
        text.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    std::string_view port;
    // Brackets set the host apart from the port, as an IPv6 address has colons of its own.
    // "[::1]:1884" gives the host "::1" and the rest ":1884", hence port 1884.
    if (text.starts_with("[")) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        broker.host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(":")) return std::nullopt;
        if (!rest.empty()) port = rest.substr(1);
        // A colon with no port after it is refused rather than taken as the default; the branch
        // without brackets does the same.
        if (rest == ":") return std::nullopt;
    } else {
        const std::size_t colon = text.find(':');
        // Without a colon, substr takes the whole text as the host. An unbracketed "::1" is cut at
        // its first colon, which leaves an empty host, refused below.
        broker.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
    }
    if (broker.host.empty() || broker.host.find_first_of("/@ ") != std::string::npos) return std::nullopt;
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // Reaching the end matters here too: "1883/x" would otherwise read as 1883.
        if (error != std::errc{} || end != port.data() + port.size() || value < 1 || value > 65535)
            return std::nullopt;
        broker.port = static_cast<std::uint16_t>(value);
    }
    return broker;
}

Credentials ReadCredentials(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("--credentials : « " + path + " » illisible : " + std::strerror(errno));
    Credentials credentials;
    std::getline(file, credentials.user);
    // A missing second line is no error and leaves the password empty; only the user name is
    // required.
    std::getline(file, credentials.password);
    if (credentials.user.empty())
        throw std::runtime_error("--credentials : « " + path + " » : le nom d'utilisateur manque (ligne 1)");
    return credentials;
}

ParsedOptions ParseOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::string fault;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string_view arg = argv[i];
            std::string_view value;
            bool hasValue = false;
            // Splits "--option=value" at the first "=", so the value may hold others. hasValue is
            // kept apart from the text because "--node=" does give a value, an empty one.
            if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
            // Takes the part after "=", or else consumes the next argument by advancing the loop's
            // own i. It must therefore be called once per option. The next argument is taken as it
            // stands, even if it begins with "--".
            const auto needValue = [&]() -> std::string_view {
                if (hasValue) return value;
                if (i + 1 >= argc) throw Failure{std::string(arg) + " attend une valeur"};
                return argv[++i];
            };
            const auto noValue = [&] {
                if (hasValue) throw Failure{std::string(arg) + " ne prend pas de valeur"};
            };
            // Returns at once: later arguments are not read and the checks after the loop don't
            // run, but an error in an earlier argument has already won.
            if (arg == "--help" || arg == "-h") {
                noValue();
                parsed.outcome = ParsedOptions::Outcome::help;
                return parsed;
            } else if (arg == "--version") {
                noValue();
                parsed.outcome = ParsedOptions::Outcome::version;
                return parsed;
            } else if (arg == "--simulation") {
                noValue();
                o.card.simulation = true;
            } else if (arg == "--trace") {
                noValue();
                o.card.trace = true;
            } else if (arg == "--fault") {
                // Kept as text until the loop ends, because --simulation, which it depends on, may
                // come after it.
                fault = needValue();
            } else if (arg == "--broker") {
                const std::string_view text = needValue();
                const std::optional<Broker> broker = ParseBroker(text);
                if (!broker)
                    throw Failure{"--broker : « " + std::string(text) +
                                  " » n'est pas mqtt://HÔTE:PORT ni mqtts://HÔTE:PORT"};
                o.broker = *broker;
            } else if (arg == "--group" || arg == "--node") {
                const std::string text(needValue());
                if (!IsTopicName(text))
                    throw Failure{std::string(arg) + " : « " + text + " » vide ou avec / + #, interdits dans un nom"};
                (arg == "--group" ? o.group : o.node) = text;
            } else if (arg == "--inputs") {
                o.inputs = Inputs(needValue());
            } else if (arg == "--range") {
                const std::string text(needValue());
                char* end = nullptr;
                // strtod follows LC_NUMERIC, which main sets to "C" before parsing, so "2.5" is
                // read with a point whatever the user's locale.
                const double volts = std::strtod(text.c_str(), &end);
                // The test for an empty text is needed because strtod then stops at the
                // terminator, just as it does after a complete number.
                const std::optional<std::uint8_t> range =
                    end && *end == '\0' && !text.empty() ? RangeIndexOfFullScale(volts) : std::nullopt;
                if (!range) throw Failure{"--range : « " + text + " » n'est pas un calibre (10, 5, 2.5, 1.25 ou 1)"};
                o.range = *range;
            } else if (arg == "--rate") {
                o.rate = Number(arg, needValue(), 1, 1000, " mesures par seconde", "Hz");
            } else if (arg == "--block") {
                o.block = std::chrono::milliseconds{Number(arg, needValue(), 10, 10000, " ms", "ms")};
            } else if (arg == "--buffer") {
                o.bufferMebibytes = Number(arg, needValue(), 1, 65536, " Mio", "Mio");
            } else if (arg == "--payload") {
                const std::string_view text = needValue();
                if (text == "sparkplug") o.payload = PayloadForm::sparkplug;
                else if (text == "json") o.payload = PayloadForm::json;
                else throw Failure{"--payload : « " + std::string(text) + " » inconnue (sparkplug ou json)"};
            } else if (arg == "--cafile") {
                o.cafile = needValue();
            } else if (arg == "--cert") {
                o.cert = needValue();
            } else if (arg == "--key") {
                o.key = needValue();
            } else if (arg == "--credentials") {
                o.credentials = needValue();
            } else if (arg == "--password" || arg == "--user") {
                throw Failure{std::string(arg) +
                              " : les identifiants ne se donnent pas sur la ligne de commande, que tout "
                              "utilisateur lit : --credentials FICHIER"};
            } else {
                throw Failure{"option inconnue : « " + std::string(arg) + " »"};
            }
        }
        // The rules between options wait until here, when each option has been seen, so that their
        // order on the command line doesn't matter.
        if (o.cert.empty() != o.key.empty()) throw Failure{"--cert et --key vont ensemble"};
        if ((!o.cafile.empty() || !o.cert.empty()) && !o.broker.tls)
            throw Failure{"--cafile, --cert et --key demandent un courtier mqtts://"};
        if (!fault.empty()) {
            if (!o.card.simulation) throw Failure{"--fault ne vaut qu'avec --simulation"};
            if (fault == "no-card") o.card.fault = CardFault::noCard;
            else if (fault == "refused") o.card.fault = CardFault::refused;
            else throw Failure{"--fault : « " + fault + " » inconnue (no-card ou refused)"};
        }
    } catch (const Failure& failure) {
        // The options may be half filled at this point; the outcome tells the caller to use the
        // error text instead.
        parsed.outcome = ParsedOptions::Outcome::error;
        parsed.error = failure.text;
        return parsed;
    }
    o.card.sharedSimulation = o.card.simulation;
    // An empty node means --node was not given, since an empty name is refused above. The host
    // name is looked up only in that case.
    if (o.node.empty()) o.node = HostName();
    return parsed;
}

}  // namespace vantrel::mqtt
