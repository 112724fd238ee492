/*
 * Turns argv into a ParsedCommandLine in two stages: CLI11 first sorts the words into plain texts,
 * then the branch of the chosen command reads their values into the Request. NegativeFractions
 * stands between argv and CLI11, and its restore has to run after the parse and before any value
 * is read. Mistakes of structure arrive as CLI::ParseError and mistakes of value as EBadArgument;
 * ParseCommandLine catches both and returns them as an error outcome with a text in French. Help
 * and version are answered as soon as the structure is accepted, before leftover words and values
 * are looked at.
 */
#include "cli/arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "actions/number_text.h"
#include "card/ranges.h"
#include "cli/values.h"
#include "cli/wave_arguments.h"

namespace vantrel::cli {

// Written by hand, not generated from the CLI11 declarations: an option added in ParseCommandLine
// has to be added here as well.
const char* const usageText =
    "Utilisation : vantrel-acq [--simulation [--fault=no-card|refused]] [--trace] COMMANDE ...\n"
    "  send SA1|SA2 VALEUR     VALEUR : un code 0x000 à 0xFFF, ou des volts suivis de V (2.5V, -10V) ;\n"
    "                          la sortie garde sa valeur après la fin du programme (reset la remet à 0 V)\n"
    "  reset                   remet les deux sorties à 0 V\n"
    "  read EAn [--range R] [--count N] [--interval T] [--coeff A,B] [--csv] [--realtime]\n"
    "  log EAn[,EAm...] [--range R] --interval T (--count N | --duration D) [--output FICHIER] "
    "[--coeff A,B] [--utc] [--wide] [--realtime]\n"
    "  capture EAn[,EAm...] --trigger EAk:rising|falling:NIVEAU --count N --interval T [--pretrigger P]\n"
    "       [--hysteresis V] [--timeout D] [--range R] [--output FICHIER] [--coeff A,B] [--utc] [--wide] [--realtime]\n"
    "                          une fenêtre de N tops autour du premier front de EAk passant NIVEAU (volts),\n"
    "                          t = 0 au déclenchement ; P : % de la fenêtre avant lui (0 à 90, 0 par défaut)\n"
    "  autotest                l'auto-test en boucle de vantrel-panel --autotest\n"
    "  wave SA1|SA2|SA1,SA2 FORME [--frequency F | --period T] [--amplitude A] [--offset V] [--phase DEG]\n"
    "       [--duty D] [--file CSV] [--interval T] [--periods N | --duration D] [--hold] [--realtime]\n"
    "                          FORME : sine, square, triangle, ramp-up, ramp-down, dc ou arb (table de --file) ;\n"
    "                          A : amplitude crête (5V, 500mV) ; F : 10Hz, 2.5kHz ; T : 1ms au moins (1ms par\n"
    "                          défaut) ; sans --periods ni --duration, jusqu'à Ctrl-C ; la fin remet à 0 V les\n"
    "                          sorties pilotées, sauf avec --hold\n"
    "\n"
    "R : calibre en volts, 10, 5, 2.5, 1.25 ou 1 (10 par défaut).\n"
    "T et D : durée avec une unité, us, ms, s ou min (10ms, 1.5s, 2min) ; --interval 0 : "
    "mesures enchaînées.\n"
    "--coeff A,B : X = A·N + B au lieu des volts du calibre.\n"
    "--utc : une colonne utc de plus, l'heure de chaque mesure en ISO 8601 UTC.\n"
    "--wide : une ligne par top et une colonne par entrée (en volts) au lieu d'une ligne par mesure.\n"
    "--realtime : le fil de mesure en temps réel (SCHED_FIFO, mémoire verrouillée), avec CAP_SYS_NICE ou\n"
    "             RLIMIT_RTPRIO (groupe vantrel-realtime) ; sans ce droit, une ligne le dit et la mesure suit\n"
    "             l'ordonnancement ordinaire.\n"
    "--simulation : la carte simulée, une par utilisateur, partagée avec les autres programmes ; --fault : sa panne (no-card, refused) ; --trace : chaque accès "
    "aux ports sur la sortie d'erreur.\n"
    "Codes de sortie : 0 réussite, 1 échec de la carte ou de l'écriture, 2 arguments incorrects.\n";

namespace {

// The texts of the command line, before their values are read.
struct Texts {
    bool simulation = false, trace = false, help = false, version = false, csv = false, utc = false,
         wide = false, realtime = false;
    // An empty text means the option was not given; the checks below rely on that, so an option
    // given an empty value counts as absent. Several commands fill the same text, which works
    // because at most one command is accepted per run.
    std::string fault, output, value, inputs, range, count, interval, duration, coeff, file, trigger,
        pretrigger, hysteresis, timeout;
};

// CLI11 reports the structure's mistakes in English; they are said again in
// French, naming the argument.
std::string French(const CLI::ParseError& error) {
    // The tests below look for pieces of CLI11's English messages, so a change of its wording
    // would send the error to the last, general sentence.
    const std::string what = error.what();
    const std::size_t colon = what.find(':');
    // Only a message that starts with an option and a colon names its argument: "--range: ...
    // missing" becomes "--range : valeur manquante". Anything else, such as a positional word, is
    // called "argument".
    const std::string name = (what.rfind("-", 0) == 0 && colon != std::string::npos)
                                 ? what.substr(0, colon)
                                 : std::string("argument");
    if (what.find("missing") != std::string::npos) return name + " : valeur manquante";
    if (what.find("At Most") != std::string::npos) return name + " : donné plusieurs fois";
    const std::size_t equals = what.find(" = ");
    if (dynamic_cast<const CLI::ConversionError*>(&error) && colon != std::string::npos &&
        equals != std::string::npos) {
        // Takes the name between the colon and the equals sign and the value after it: "...: --csv
        // = yes" gives "--csv" and "yes". Both positions were checked above, since substr throws
        // when it starts beyond the end.
        return what.substr(colon + 2, equals - colon - 2) + " : « " + what.substr(equals + 3) +
               " » inattendu, cette option ne prend pas de valeur";
    }
    // CLI11's own text is kept here, so that an unforeseen mistake still says something useful.
    return "ligne de commande incorrecte : " + what;
}

// CLI11 is told to keep the words it does not know instead of refusing them, so this is where they
// are refused. The first one found is reported; the bare "--" separator is let through.
void Unexpected(const std::vector<std::string>& extras) {
    for (const std::string& extra : extras) {
        if (extra == "--") continue;
        if (extra.rfind("-", 0) == 0) throw EBadArgument("option inconnue : " + extra);
        throw EBadArgument("argument en trop : « " + extra + " »");
    }
}

void Require(bool present, const std::string& what) {
    if (!present) throw EBadArgument(what);
}

AcquisitionPlan Plan(const Texts& t, const std::vector<std::uint8_t>& channels) {
    AcquisitionPlan plan;
    // One range serves all the inputs of a plan. Without --range it is index 0, which is ±10 V.
    const std::uint8_t range = t.range.empty() ? 0 : ParseRange("--range", t.range);
    for (std::uint8_t channel : channels) plan.inputs.push_back({channel, range});
    // Interval, count, duration and coefficients are set only when their text was given, so the
    // callers can still tell an absent option from a given one.
    if (!t.interval.empty()) plan.interval = ParseDuration("--interval", t.interval, true);
    if (!t.count.empty()) plan.count = ParseCount("--count", t.count);
    if (!t.duration.empty()) plan.duration = ParseDuration("--duration", t.duration, false);
    if (!t.coeff.empty()) plan.coefficients = ParseCoefficients("--coeff", t.coeff);
    return plan;
}

// capture: the inputs written, then the triggering input when it is not
// one of them; a window of --count ticks.
AcquisitionPlan CapturePlan(const Texts& t, Request& r) {
    Require(!t.inputs.empty(), "capture : entrées manquantes (EA0 à EA7, séparées par des virgules)");
    Require(!t.trigger.empty(), "capture : --trigger manquant (EAk:rising|falling:NIVEAU)");
    Require(!t.count.empty(), "capture : --count manquant (tops de la fenêtre)");
    Require(!t.interval.empty(), "capture : --interval manquant");
    std::vector<std::uint8_t> channels = ParseInputs("capture : entrées", t.inputs);
    const TriggerEdge edge = ParseTriggerEdge("--trigger", t.trigger);
    // Counted before the trigger's input is added. EA0,EA1 with a trigger on EA3 gives 2 here
    // while the plan samples three inputs, the added one last.
    r.capturedInputs = channels.size();
    if (std::find(channels.begin(), channels.end(), edge.channel) == channels.end()) channels.push_back(edge.channel);
    AcquisitionPlan plan = Plan(t, channels);
    // The window is counted by the trigger; the run ends with it.
    const std::uint64_t window = *plan.count;
    plan.count.reset();
    // The limit is checked before the count is narrowed to the size type of windowTicks.
    Require(window <= 1'000'000, "--count : « " + t.count + " » est trop grand pour une fenêtre (au plus 1000000)");
    TriggerSettings& s = r.trigger;
    s.channel = edge.channel;
    s.slope = edge.slope;
    s.level = edge.level;
    s.mode = TriggerMode::single;
    s.windowTicks = static_cast<std::size_t>(window);
    // The percentage applies to the window, so windowTicks has to be set before this.
    if (!t.pretrigger.empty())
        s.preTriggerTicks = PreTriggerTicks(s.windowTicks, ParsePreTrigger("--pretrigger", t.pretrigger));
    if (!t.hysteresis.empty()) s.hysteresis = ParseHysteresis("--hysteresis", t.hysteresis);
    // Beyond the range, in volts, the edge can never come.
    if (!plan.coefficients) {
        // All inputs share one range, so the first one's full scale also holds for the triggering
        // input. With --range 5 a level of 6 V is refused, while exactly 5 V is accepted.
        const double fullScale = rangeFullScales[plan.inputs.front().range];
        if (std::abs(edge.level) > fullScale)
            throw EBadArgument("--trigger : le niveau " + t.trigger.substr(t.trigger.rfind(':') + 1) +
                               " est hors du calibre ±" + GeneralNumberText(fullScale, '.') + " V");
    }
    if (!t.timeout.empty()) r.timeout = ParseDuration("--timeout", t.timeout, false);
    return plan;
}

// CLI11 takes "-.5V" for a short option: the words that begin with a minus
// sign and a decimal point followed by a digit are given to it with a 0 in
// front (a negative number, which it leaves alone), and the texts read are
// given back as they were typed.
class NegativeFractions {
public:
    NegativeFractions(int argc, const char* const* argv) {
        for (int i = 0; i < argc; ++i) {
            std::string word = argv[i];
            // The program's own name, word 0, is left alone. "-.5V" becomes "-0.5V", but "-.V"
            // does not match because a digit must follow the point.
            if (i > 0 && word.size() >= 3 && word[0] == '-' && word[1] == '.' && word[2] >= '0' &&
                word[2] <= '9') {
                std::string given = "-0" + word.substr(1);
                typed_.emplace(given, word);
                word = std::move(given);
            }
            words_.push_back(std::move(word));
        }
        // The pointers are taken once words_ is complete: a growing vector moves its strings, and
        // the addresses of short ones would change. For the same reason words_ must not be altered
        // afterwards, nor the object copied. No null pointer closes the list, so argv() is to be
        // used with argc().
        for (std::string& word : words_) pointers_.push_back(word.data());
    }
    int argc() const { return static_cast<int>(pointers_.size()); }
    char** argv() { return pointers_.data(); }
    void restore(std::string& text) const {
        const auto found = typed_.find(text);
        if (found != typed_.end()) text = found->second;
    }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
    std::map<std::string, std::string> typed_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    Texts t;
    NegativeFractions words(argc, argv);
    CLI::App app("vantrel-acq");
    // Without arguments this removes CLI11's built-in help, which would end the parse with an
    // exception; --help is then an ordinary flag declared below.
    app.set_help_flag();
    app.allow_extras();
    // Lets a general option follow the command, as in "read EA0 --trace". Subcommands inherit the
    // setting when they are created, so it comes before them.
    app.fallthrough();
    // Zero commands is accepted here so that --help can stand alone and a missing command gets its
    // own message further down.
    app.require_subcommand(0, 1);
    app.add_flag("--help,-h", t.help);
    app.add_flag("--version", t.version);
    app.add_flag("--simulation", t.simulation);
    app.add_option("--fault", t.fault);
    app.add_flag("--trace", t.trace);

    CLI::App* send = app.add_subcommand("send");
    // Names without dashes are positional, filled in the order they are declared: the output
    // first, then the value.
    send->add_option("sortie", t.output);
    send->add_option("valeur", t.value);
    CLI::App* reset = app.add_subcommand("reset");
    CLI::App* read = app.add_subcommand("read");
    CLI::App* log = app.add_subcommand("log");
    CLI::App* capture = app.add_subcommand("capture");
    for (CLI::App* sub : {read, log, capture}) {
        sub->add_option("entrees", t.inputs);
        sub->add_option("--range", t.range);
        sub->add_option("--count", t.count);
        sub->add_option("--interval", t.interval);
        sub->add_option("--coeff", t.coeff);
    }
    read->add_flag("--csv", t.csv);
    for (CLI::App* sub : {read, log, capture}) sub->add_flag("--realtime", t.realtime);
    log->add_option("--duration", t.duration);
    for (CLI::App* sub : {log, capture}) {
        sub->add_option("--output", t.file);
        sub->add_flag("--utc", t.utc);
        sub->add_flag("--wide", t.wide);
    }
    capture->add_option("--trigger", t.trigger);
    capture->add_option("--pretrigger", t.pretrigger);
    capture->add_option("--hysteresis", t.hysteresis);
    capture->add_option("--timeout", t.timeout);
    CLI::App* autotest = app.add_subcommand("autotest");
    WaveTexts w;
    CLI::App* wave = app.add_subcommand("wave");
    wave->add_option("sorties", w.outputs);
    wave->add_option("forme", w.shape);
    // The list takes its element type from the first pair, the only one that has to spell it out.
    for (auto [option, text] : {std::pair{"--frequency", &w.frequency}, {"--period", &w.period},
                                {"--amplitude", &w.amplitude}, {"--offset", &w.offset}, {"--phase", &w.phase},
                                {"--duty", &w.duty}, {"--file", &w.file}, {"--interval", &w.interval},
                                {"--periods", &w.periods}, {"--duration", &w.duration}})
        wave->add_option(option, *text);
    wave->add_flag("--hold", w.hold);
    // This flag goes to the common texts, unlike wave's other options, because realtime is read
    // once for all commands at the end.
    wave->add_flag("--realtime", t.realtime);
    std::vector<CLI::App*> commands{send, reset, read, log, capture, autotest, wave};
    for (CLI::App* sub : commands) sub->allow_extras();

    try {
        app.parse(words.argc(), words.argv());
        // Values are read from these texts and error messages may quote them, so the typed form is
        // put back first: "-0.5V" becomes "-.5V" again.
        for (std::string* text : {&t.value, &t.trigger, &t.hysteresis, &t.range, &t.coeff, &t.count, &t.interval, &t.duration, &w.amplitude,
                                  &w.offset, &w.phase})
            words.restore(*text);
        if (t.help) {
            parsed.outcome = ParsedCommandLine::Outcome::help;
            return parsed;
        }
        if (t.version) {
            parsed.outcome = ParsedCommandLine::Outcome::version;
            return parsed;
        }
        const std::vector<std::string> extras = app.remaining();
        // With no command recognised, a first leftover word without a dash is taken for a mistyped
        // command: "sned SA1" names "sned". A leftover beginning with a dash goes on to Unexpected
        // as an unknown option.
        if (app.get_subcommands().empty() && !extras.empty() && extras.front().rfind("-", 0) != 0)
            throw EBadArgument("commande inconnue : « " + extras.front() +
                               " » (send, reset, read, log, capture, autotest ou wave)");
        Unexpected(extras);
        // The leftovers asked of the application do not include those held by its subcommands, so
        // each command is asked for its own.
        for (CLI::App* sub : commands) Unexpected(sub->remaining());

        Request& r = parsed.request;
        r.card.simulation = t.simulation;
        r.card.sharedSimulation = t.simulation;
        r.card.trace = t.trace;
        if (!t.fault.empty()) {
            // Checked before the fault's name, so a fault without --simulation is reported as such
            // even when the name is wrong too.
            Require(t.simulation, "--fault ne vaut qu'avec --simulation");
            if (t.fault == "no-card") r.card.fault = CardFault::noCard;
            else if (t.fault == "refused") r.card.fault = CardFault::refused;
            else throw EBadArgument("--fault : « " + t.fault + " » inconnue (no-card ou refused)");
        }

        // At most one of these branches can apply, since the parse accepts one command at most;
        // the last else is reached when none was given.
        if (send->parsed()) {
            r.command = Command::send;
            // Presence is checked before parsing, so that a forgotten word is reported as missing
            // and not as a bad value.
            Require(!t.output.empty(), "send : sortie manquante (SA1 ou SA2)");
            Require(!t.value.empty(), "send : valeur manquante (0x000 à 0xFFF ou volts suivis de V)");
            r.output = ParseOutput("send : sortie", t.output);
            r.code = ParseOutputValue("send : valeur", t.value);
        } else if (reset->parsed()) {
            r.command = Command::reset;
        } else if (read->parsed()) {
            r.command = Command::read;
            Require(!t.inputs.empty(), "read : entrée manquante (EA0 à EA7)");
            r.plan = Plan(t, {ParseInput("read : entrée", t.inputs)});
            // One reading needs no interval: one given alone was a count forgotten.
            Require(t.interval.empty() || !t.count.empty(), "read : --interval sans --count (nombre de lectures)");
            // A plan for read always leaves here with a count, one reading unless --count says
            // otherwise.
            if (!r.plan.count) r.plan.count = 1;
            r.csv = t.csv;
        } else if (log->parsed()) {
            r.command = Command::log;
            Require(!t.inputs.empty(), "log : entrées manquantes (EA0 à EA7, séparées par des virgules)");
            // The values are parsed before the checks on presence, so a malformed --count is
            // reported ahead of a missing --interval.
            r.plan = Plan(t, ParseInputs("log : entrées", t.inputs));
            Require(!t.interval.empty(), "log : --interval manquant");
            Require(!t.count.empty() || !t.duration.empty(), "log : --count ou --duration manquant");
            // Together with the check before it, this demands exactly one way of ending the log.
            Require(t.count.empty() || t.duration.empty(), "log : --count et --duration s'excluent");
            if (!t.file.empty()) r.outputFile = t.file;
            r.utcColumn = t.utc;
            r.wideCsv = t.wide;
        } else if (capture->parsed()) {
            r.command = Command::capture;
            // Besides returning the plan, this fills the request's trigger settings, captured
            // input count and timeout.
            r.plan = CapturePlan(t, r);
            if (!t.file.empty()) r.outputFile = t.file;
            r.utcColumn = t.utc;
            r.wideCsv = t.wide;
        } else if (autotest->parsed()) {
            r.command = Command::autotest;
        } else if (wave->parsed()) {
            r.command = Command::wave;
            r.wave = ParseWave(w);
        } else {
            throw EBadArgument("commande manquante (send, reset, read, log, capture, autotest ou wave)");
        }
        // Stays false for send, reset and autotest, which do not declare the flag: given there, it
        // has already been refused as an unknown option.
        r.realtime = t.realtime;
    } catch (const CLI::ParseError& error) {
        parsed.outcome = ParsedCommandLine::Outcome::error;
        parsed.error = French(error);
    } catch (const EBadArgument& error) {
        // The request is filled in place as values are read, so after an error it may be partly
        // set: the outcome has to be looked at before the request.
        parsed.outcome = ParsedCommandLine::Outcome::error;
        parsed.error = error.what();
    }
    return parsed;
}

}  // namespace vantrel::cli
