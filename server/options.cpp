/*
 * Turns the command line into a ParsedOptions, or into an error text for the user. ParseOptions
 * walks the arguments one by one, and the helpers check each value's form and range. A bad value
 * throws a Failure that ParseOptions catches itself, so the caller reads the outcome instead of
 * handling that exception. Rules that tie several options together are checked after the last
 * argument, and the default listening addresses are filled in at the very end.
 */
#include "server/options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "launch/long_options.h"

namespace vantrel::server {

// The defaults and limits quoted here are plain text, tied to nothing in the code: whoever changes
// a default or a range must change it here too.
const char* const usageText =
    "Utilisation : vantrel-scpi [--simulation [--fault=no-card|refused]] [--trace]\n"
    "                           [--listen ADRESSE:PORT]... [--allow CIDR]... [--max-clients N]\n"
    "                           [--write-timeout S] [--idle-timeout S] [--memory Mio] [--no-vxi11]\n"
    "                           [--realtime] [--announce] [--http PORT [--web-control FICHIER]]\n"
    "                           [--calibration-code FICHIER]\n"
    "La carte comme instrument SCPI sur TCP : sockets bruts (port 5025, TCPIP::hôte::5025::SOCKET)\n"
    "et VXI-11 (TCPIP::hôte::INSTR, port donné par rpcbind).\n"
    "--simulation : carte simulée ; --fault : sa panne (no-card, refused) ;\n"
    "--trace : chaque accès aux ports sur la sortie d'erreur ;\n"
    "--listen : adresse d'écoute (par défaut 127.0.0.1:5025 et [::1]:5025) ;\n"
    "--allow : pairs admis (par défaut tous ; exigé hors de la boucle locale) ;\n"
    "--max-clients : clients à la fois (8) ; toutes les places prises, le client silencieux\n"
    "                depuis le plus longtemps (3 s au moins, rien en cours) cède la sienne ;\n"
    "--write-timeout : un client qui ne lit rien de ses réponses pendant S secondes est coupé (10) ;\n"
    "--idle-timeout : un client silencieux pendant S secondes est coupé (0 : jamais) ;\n"
    "--memory : mémoire des lectures de tous les clients, en Mio (48) ;\n"
    "--no-vxi11 : sockets bruts seulement (sinon VXI-11 aussi, si rpcbind tourne) ;\n"
    "--realtime : les générateurs et les mesures cadencées en temps réel (SCHED_FIFO, mémoire\n"
    "             verrouillée), avec CAP_SYS_NICE ou RLIMIT_RTPRIO (groupe vantrel-realtime) ; sans ce\n"
    "             droit, une ligne le dit et ils suivent l'ordonnancement ordinaire ;\n"
    "--announce : annonce par mDNS (avahi-daemon) : _scpi-raw._tcp, _vxi-11._tcp, _lxi._tcp ;\n"
    "--http : page d'accueil et document d'identification LXI (/lxi/identification)\n"
    "         sur ce port des adresses d'écoute, derrière le même --allow ;\n"
    "--web-control : SA1, SA2 commandées depuis la page, depuis cette machine, avec\n"
    "                l'utilisateur et le mot de passe de FICHIER (UTILISATEUR:MOT_DE_PASSE) ;\n"
    "--calibration-code : le fichier, lisible du seul service, du code qui ouvre l'étalonnage\n"
    "                     (CAL:SEC:STAT OFF,<code>) ; sans lui, l'étalonnage reste verrouillé.\n";

namespace {

using Failure = launch::OptionFailure;

// Splits the text into address and port, then checks both; nullopt for anything malformed, which
// the caller turns into the message. "[::1]:5025" has "]:" at index 4, so the address is the 3
// characters from index 1, "::1", and the port starts at index 6.
std::optional<ListenAddress> ParseListen(std::string_view text) {
    ListenAddress listen;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        listen.address = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        listen.address = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit without calling it an error, so the
    // end is compared too: "50x" is refused. The upper bound is tested before the cast to 16 bits,
    // which would turn 65536 into 0.
    if (port.empty() || error != std::errc{} || end != port.data() + port.size() || value > 65535) return std::nullopt;
    listen.port = static_cast<std::uint16_t>(value);
    unsigned char bytes[16];
    // Used only to check the form; the bytes are dropped and the text is kept. Sixteen bytes hold
    // an IPv6 address, the larger of the two. Host names such as "localhost" are refused, since
    // nothing is looked up.
    if (inet_pton(AF_INET, listen.address.c_str(), bytes) != 1 && inet_pton(AF_INET6, listen.address.c_str(), bytes) != 1)
        return std::nullopt;
    return listen;
}

// Seconds from least to most, as milliseconds.
std::chrono::milliseconds Seconds(std::string_view option, std::string_view text, double least, double most) {
    // Stays at -1 when nothing can be read, as from_chars leaves the value alone on failure.
    double value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The range test is written as a negation so that "nan", which from_chars accepts, is refused:
    // every comparison with it is false. "inf" fails against the upper bound.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(value >= least && value <= most))
    {
        char range[64];
        std::snprintf(range, sizeof range, "%g à %g", least, most);
        throw Failure{std::string(option) + " : « " + std::string(text) + " » hors de " + range + " secondes"};
    }
    // The cast cuts what is below a millisecond: "2.5" gives 2500, "1.2345" gives 1234.
    return std::chrono::milliseconds{static_cast<long long>(value * 1000)};
}

}  // namespace

// The reverse of ParseListen: IPv6 goes back into brackets, so that the message shows the address
// in a form --listen accepts.
std::string AddressText(const ListenAddress& address) {
    const bool v6 = address.address.find(':') != std::string::npos;
    return (v6 ? "[" + address.address + "]" : address.address) + ":" + std::to_string(address.port);
}

bool IsLoopback(const std::string& address) {
    PeerFilter loopback;
    loopback.allow(*ParseAddressBlock("127.0.0.0/8"));
    loopback.allow(*ParseAddressBlock("::1/128"));
    return loopback.allows(address);
}

// On error, the options hold whatever was read before the failure and are not meant to be used;
// the outcome must be looked at first. Only a Failure is caught here, and any other exception goes
// through to the caller.
ParsedOptions ParseOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::string fault;
    try {
        launch::LongOptions options(argc, argv);
        while (options.next()) {
            const std::string_view arg = options.name();
            const auto needValue = [&] { return options.value(); };
            const auto noValue = [&] { options.noValue(); };
            // The options shared with the other programs are tried first. When one of them settles
            // the outcome, parsing ends at once: later arguments are not read and the checks after
            // the loop do not run.
            if (options.takeShared(o.card, fault, parsed.outcome)) {
                if (parsed.outcome != ParsedOptions::Outcome::run) return parsed;
            } else if (arg == "--no-vxi11") {
                noValue();
                o.vxi11 = false;
            } else if (arg == "--realtime") {
                noValue();
                o.realtime = true;
            } else if (arg == "--announce") {
                noValue();
                o.announce = true;
            } else if (arg == "--http") {
                const std::string_view text = needValue();
                unsigned value = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
                // As for a listening port, the whole text must be digits and the bound comes
                // before the narrowing cast.
                if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 65535)
                    throw Failure{"--http : « " + std::string(text) + " » n'est pas un port (0 à 65535)"};
                o.httpPort = static_cast<std::uint16_t>(value);
            } else if (arg == "--web-control") {
                o.webControlFile = needValue();
                if (o.webControlFile.empty()) throw Failure{"--web-control attend un fichier"};
            } else if (arg == "--listen") {
                const std::string_view text = needValue();
                const std::optional<ListenAddress> listen = ParseListen(text);
                if (!listen) throw Failure{"--listen : « " + std::string(text) + " » n'est pas ADRESSE:PORT (127.0.0.1:5025, [::1]:5025)"};
                // Each --listen adds an address. The defaults are added only to an empty list, so
                // naming one address replaces them both.
                o.listen.push_back(*listen);
                // Once the defaults are filled in, the list alone no longer tells whether the user
                // chose it; this flag does.
                o.listenNamed = true;
            } else if (arg == "--allow") {
                const std::string text(needValue());
                const std::optional<AddressBlock> block = ParseAddressBlock(text);
                if (!block) throw Failure{"--allow : « " + text + " » n'est pas un bloc d'adresses (192.168.1.0/24, ::1)"};
                // Blocks add up over repeated --allow. One block is enough to satisfy the check on
                // non-local addresses after the loop.
                o.allow.allow(*block);
            } else if (arg == "--max-clients") {
                const std::string_view text = needValue();
                unsigned value = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
                // At least one client, since 0 would leave no place at all. A minus sign is
                // refused as well, because from_chars reads none into an unsigned.
                if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1 || value > 1000)
                    throw Failure{"--max-clients : « " + std::string(text) + " » hors de 1 à 1000"};
                o.maxClients = value;
            } else if (arg == "--memory") {
                const std::string_view text = needValue();
                unsigned value = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1 || value > 65536)
                    throw Failure{"--memory : « " + std::string(text) + " » hors de 1 à 65536 Mio"};
                o.memoryMebibytes = value;
            } else if (arg == "--calibration-code") {
                o.calibrationCodeFile = needValue();
                if (o.calibrationCodeFile.empty()) throw Failure{"--calibration-code : fichier manquant"};
            } else if (arg == "--write-timeout") {
                // The least is 0.1 s, so this limit cannot be turned off, while --idle-timeout
                // takes 0 for never.
                o.writeTimeout = Seconds(arg, needValue(), 0.1, 3600);
            } else if (arg == "--idle-timeout") {
                o.idleTimeout = Seconds(arg, needValue(), 0, 86400);
            } else {
                throw Failure{"option inconnue : « " + std::string(arg) + " »"};
            }
        }
        // Whoever reaches the server commands the card's outputs.
        for (const ListenAddress& address : o.listen)
            if (!IsLoopback(address.address) && !o.allow.any())
                throw Failure{"--listen " + AddressText(address) +
                              " : au-delà de la boucle locale, --allow doit dire qui est admis"};
        // Checked after the loop so that the order of the arguments does not matter: --web-control
        // may come before --http.
        if (!o.webControlFile.empty() && !o.httpPort) throw Failure{"--web-control ne vaut qu'avec --http"};
        // Applied once every option is read, when the card options it works on are complete. Being
        // inside the try, a Failure raised here would be reported like the others.
        launch::ApplyFault(fault, o.card);
    } catch (const Failure& failure) {
        parsed.outcome = ParsedOptions::Outcome::error;
        parsed.error = failure.text;
        return parsed;
    }
    // --simulation is the user's one simulated card, shared with the other programs.
    o.card.sharedSimulation = o.card.simulation;
    // Filled in after the --allow check, which these two addresses would pass anyway, being
    // loopback: a start without arguments needs no --allow.
    if (o.listen.empty()) o.listen = {{"127.0.0.1", scpiPort}, {"::1", scpiPort}};
    return parsed;
}

}  // namespace vantrel::server
