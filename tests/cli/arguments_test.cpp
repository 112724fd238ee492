// Whole command lines of vantrel-acq: what they ask for, or the French
// refusal that names the argument.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

// Splits the line at white space only, so a case cannot hold an argument with a space or an empty
// one. The program name goes in first because ParseCommandLine takes its arguments in the form
// main receives them.
ParsedCommandLine Parse(const std::string& line) {
    std::vector<std::string> words{"vantrel-acq"};
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<const char*> argv;
    // The pointers are taken only once words is complete: a later push_back could move the strings
    // and leave argv dangling. They die with words when the function returns, so nothing in the
    // result may point into argv.
    for (const std::string& w : words) argv.push_back(w.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Each case is a whole command line with the exact text of its refusal, so a change of wording in
// the parser, even of a space or an accent, must be made here too. A line with several things
// wrong also fixes which of them is reported.
TEST(ArgumentsTest, Refusals) {
    struct Case {
        const char* line;
        const char* message;
    };
    // Some messages carry computed numbers. An amplitude of 6 V around an offset of 5 V runs from
    // 5 − 6 = −1 V to 5 + 6 = 11 V, which leaves the output's span at the top. An interval of 10
    // ms gives 100 updates a second, so the limit is 50 Hz, and 50 Hz itself is refused. A period
    // of 2 ms is reported as the 500 Hz it amounts to.
    const Case cases[] = {
        {"", "commande manquante (send, reset, read, log, capture, autotest ou wave)"},
        {"--simulation", "commande manquante (send, reset, read, log, capture, autotest ou wave)"},
        {"lire EA2", "commande inconnue : « lire » (send, reset, read, log, capture, autotest ou wave)"},
        {"--bogus reset", "option inconnue : --bogus"},
        {"reset now", "argument en trop : « now »"},
        {"send SA1 0x001 reset", "argument en trop : « reset »"},
        {"send SA1", "send : valeur manquante (0x000 à 0xFFF ou volts suivis de V)"},
        {"send", "send : sortie manquante (SA1 ou SA2)"},
        {"send SA3 0x001", "send : sortie : « SA3 » n'est pas une sortie (SA1 ou SA2)"},
        {"send SA1 5", "send : valeur : « 5 » sans unité : écrire 5V pour des volts, ou 0x005 pour le code 5"},
        {"send SA1 0x1000", "send : valeur : « 0x1000 » hors de 0x000 à 0xFFF"},
        {"read", "read : entrée manquante (EA0 à EA7)"},
        {"read EA2,EA3", "read : entrée : « EA2,EA3 » n'est pas une entrée (EA0 à EA7)"},
        {"read EA2 --range 3", "--range : « 3 » n'est pas un calibre (10, 5, 2.5, 1.25 ou 1)"},
        {"read EA2 --range", "--range : valeur manquante"},
        {"read EA2 --range 5 --range 10", "--range : donné plusieurs fois"},
        {"read EA2 --count 0", "--count : « 0 » doit valoir au moins 1"},
        {"read EA2 --interval 10ms", "read : --interval sans --count (nombre de lectures)"},
        {"log EA5,EA5 --interval 1ms --count 1", "log : entrées : « EA5,EA5 » donne EA5 deux fois"},
        {"log EA1,EA5,ea1 --interval 1ms --count 1", "log : entrées : « EA1,EA5,ea1 » donne EA1 deux fois"},
        {"read EA2 --duration 1s", "option inconnue : --duration"},
        {"read EA2 --coeff 1", "--coeff : « 1 » doit être de la forme A,B (par exemple 0.00488,-10)"},
        {"log EA2 --count 5", "log : --interval manquant"},
        {"log EA2 --interval 1ms", "log : --count ou --duration manquant"},
        {"log EA2 --interval 1ms --count 1 --duration 1s", "log : --count et --duration s'excluent"},
        {"log EA2 --interval 5 --count 1", "--interval : « 5 » sans unité (µs, ms, s ou min)"},
        {"log EA2 --interval 1ms --duration 0", "--duration : « 0 » doit être plus long que 0"},
        {"log EA2 --interval 1ms --count 1 --csv", "option inconnue : --csv"},
        {"--fault=refused reset", "--fault ne vaut qu'avec --simulation"},
        {"--simulation --fault=broken reset", "--fault : « broken » inconnue (no-card ou refused)"},
        {"--trace=x reset", "--trace : « x » inattendu, cette option ne prend pas de valeur"},
        {"wave", "wave : sortie manquante (SA1, SA2 ou SA1,SA2)"},
        {"wave SA1", "wave : forme manquante (sine, square, triangle, ramp-up, ramp-down, dc ou arb)"},
        {"wave SA1 saw --frequency 1Hz",
         "wave : forme « saw » inconnue (sine, square, triangle, ramp-up, ramp-down, dc ou arb)"},
        {"wave SA1,SA1 dc --offset 1V", "wave : sortie « SA1 » donnée deux fois"},
        {"wave SA3 dc", "wave : sortie : « SA3 » n'est pas une sortie (SA1 ou SA2)"},
        {"wave SA1 sine --amplitude 1V", "wave : --frequency ou --period manquant"},
        {"wave SA1 sine --frequency 10 --amplitude 1V", "--frequency : « 10 » sans unité (Hz, kHz ou mHz)"},
        {"wave SA1 sine --frequency 1e400Hz", "--frequency : « 1e400Hz » est hors de portée"},
        {"wave SA1 sine --frequency 0Hz", "--frequency : « 0Hz » doit être plus grande que 0"},
        {"wave SA1 sine --frequency 1Hz --period 1s", "wave : --frequency et --period s'excluent"},
        {"wave SA1 sine --frequency 1Hz --amplitude 5", "--amplitude : « 5 » sans unité (V, mV ou µV)"},
        {"wave SA2 sine --frequency 1Hz --amplitude 6V --offset 5V",
         "wave : la forme va de -1 V à 11 V, hors de -10 V … 9.995 V"},
        {"wave SA1 sine --frequency 1Hz --duty 0.2", "wave : --duty ne vaut qu'avec square"},
        {"wave SA1 square --frequency 1Hz --duty 100%", "wave : rapport cyclique hors de ]0, 1["},
        {"wave SA1 sine --frequency 1Hz --periods 2 --duration 1s", "wave : --periods et --duration s'excluent"},
        {"wave SA1 sine --frequency 1Hz --interval 500us", "wave : intervalle de mise à jour sous 1 ms"},
        // At or above half the update rate, the updates cannot draw it.
        {"wave SA1 sine --frequency 999Hz",
         "wave : fréquence de 999 Hz : elle doit rester sous 500 Hz, la moitié de la cadence des mises à jour (une "
         "toutes les 1 ms)"},
        {"wave SA1 sine --frequency 10kHz",
         "wave : fréquence de 10000 Hz : elle doit rester sous 500 Hz, la moitié de la cadence des mises à jour (une "
         "toutes les 1 ms)"},
        {"wave SA1 square --frequency 500Hz",
         "wave : fréquence de 500 Hz : elle doit rester sous 500 Hz, la moitié de la cadence des mises à jour (une "
         "toutes les 1 ms)"},
        {"wave SA2 triangle --period 2ms",
         "wave : fréquence de 500 Hz : elle doit rester sous 500 Hz, la moitié de la cadence des mises à jour (une "
         "toutes les 1 ms)"},
        {"wave SA1 sine --frequency 50Hz --interval 10ms",
         "wave : fréquence de 50 Hz : elle doit rester sous 50 Hz, la moitié de la cadence des mises à jour (une "
         "toutes les 10 ms)"},
        {"wave SA1 arb", "wave arb : --file manquant (une table CSV de volts)"},
        {"wave SA1 arb --file /nonexistent", "--file : « /nonexistent » ne peut être lu"},
        {"wave SA1 dc --offset 1V --periods 3", "wave dc : --periods sans objet, --duration à la place"},
        {"capture EA0 --trigger EA0:rising --count 10 --interval 1ms",
         "--trigger : « EA0:rising » doit être de la forme EAk:rising|falling:NIVEAU (par exemple EA0:rising:2.5V)"},
        {"capture EA0 --trigger EA9:rising:1 --count 10 --interval 1ms",
         "--trigger : « EA9 » n'est pas une entrée (EA0 à EA7)"},
        {"capture EA0 --trigger EA0:rising:1 --interval 1ms", "capture : --count manquant (tops de la fenêtre)"},
        {"capture EA0 --trigger EA0:rising:1 --count 10 --interval 1ms --hysteresis -1V",
         "--hysteresis : « -1V » doit être de 0 V ou plus"},
        {"capture EA0 --trigger EA0:rising:1 --count 2000000 --interval 1ms",
         "--count : « 2000000 » est trop grand pour une fenêtre (au plus 1000000)"},
        {"capture EA0 --trigger EA0:rising:1 --count 10 --interval 1ms --duration 1s", "option inconnue : --duration"},
    };
    for (const Case& c : cases) {
        // The cases share the assertions below, so a failure can be told apart only by the command
        // line added here to its message.
        SCOPED_TRACE(c.line);
        const ParsedCommandLine parsed = Parse(c.line);
        // A check that does not stop the test: one wrong case still lets the rest of the table
        // run, and a wrong outcome is shown together with the text that came with it.
        EXPECT_EQ(parsed.outcome, ParsedCommandLine::Outcome::error);
        EXPECT_EQ(parsed.error, c.message);
    }
}

// Every field of what a command line asks for, compared at once.
void ExpectSameRequest(const Request& got, const Request& want) {
    // A field added to Request needs a line in this function, otherwise a command line that fills
    // it wrongly still passes.
    EXPECT_EQ(got.card.simulation, want.card.simulation);
    EXPECT_EQ(got.card.fault, want.card.fault);
    EXPECT_EQ(got.card.trace, want.card.trace);
    EXPECT_EQ(got.command, want.command);
    EXPECT_EQ(got.output, want.output);
    EXPECT_EQ(got.code, want.code);
    // The order counts as well as the content: EA3,EA1 and EA1,EA3 are different requests.
    EXPECT_EQ(got.plan.inputs, want.plan.inputs);
    EXPECT_EQ(got.plan.interval, want.plan.interval);
    EXPECT_EQ(got.plan.count, want.plan.count);
    EXPECT_EQ(got.plan.duration, want.plan.duration);
    // A fatal check, because the lines below dereference both optionals once the wanted one has a
    // value. It leaves only this function, which must return void for that, and the caller's loop
    // goes on with the next case.
    ASSERT_EQ(got.plan.coefficients.has_value(), want.plan.coefficients.has_value());
    if (want.plan.coefficients) {
        // Compared without tolerance. The coefficients in the table, such as -0.5, 3 and -0.25,
        // are exact in binary, so a correct conversion of their text gives the very same double.
        EXPECT_EQ(got.plan.coefficients->a, want.plan.coefficients->a);
        EXPECT_EQ(got.plan.coefficients->b, want.plan.coefficients->b);
    }
    EXPECT_EQ(got.csv, want.csv);
    EXPECT_EQ(got.outputFile, want.outputFile);
    EXPECT_EQ(got.utcColumn, want.utcColumn);
    EXPECT_EQ(got.wideCsv, want.wideCsv);
    EXPECT_EQ(got.realtime, want.realtime);
    EXPECT_EQ(got.capturedInputs, want.capturedInputs);
    EXPECT_EQ(got.timeout, want.timeout);
    const TriggerSettings& g = got.trigger;
    const TriggerSettings& w = want.trigger;
    EXPECT_EQ(g.channel, w.channel);
    EXPECT_EQ(g.slope, w.slope);
    EXPECT_EQ(g.level, w.level);
    // Also exact, although 0.05 has no exact binary form: 50 mV has to become the double nearest
    // to 0.05, which the division 50 / 1000 gives.
    EXPECT_EQ(g.hysteresis, w.hysteresis);
    EXPECT_EQ(g.windowTicks, w.windowTicks);
    EXPECT_EQ(g.preTriggerTicks, w.preTriggerTicks);
    EXPECT_EQ(g.mode, w.mode);
}

// Starts from a default Request and lets fill set only what the command line changes. What fill
// leaves alone is still compared, so each case also checks that options not given keep their
// defaults. An empty fill, as for reset, is tested before the call because calling an empty
// std::function throws.
Request Asked(Command command, std::function<void(Request&)> fill = {}) {
    Request r;
    r.command = command;
    if (fill) fill(r);
    return r;
}

TEST(ArgumentsTest, WhatEachCommandAsksFor) {
    struct Case {
        const char* line;
        Request request;
    };
    // The expected requests are built while this table is initialised, before the first line is
    // parsed.
    const Case cases[] = {
        {"--simulation --fault=no-card --trace send SA2 -10V", Asked(Command::send, [](Request& r) {
             // In order: simulation, fault, trace.
             r.card = {true, CardFault::noCard, true};
             r.output = 2;
             // Codes count from -10 V in steps of 10/2048 V, so -10 V is code 0. For -0.5 V in the
             // next case, 9.5 × 204.8 = 1945.6 is rounded to the nearest code, 1946. That case
             // sets no output, so SA1 must equal the default one.
             r.code = 0;
         })},
        // A value that begins with a minus sign is a value, not an option.
        {"send SA1 -.5V", Asked(Command::send, [](Request& r) { r.code = 1946; })},
        {"read EA7 --range 1.25 --csv --coeff=-0.5,3 --interval 2ms --count 4 --simulation",
         Asked(Command::read, [](Request& r) {
             r.card.simulation = true;
             // Input number, then the range's place in the list 10, 5, 2.5, 1.25, 1 counted from
             // 0: 1.25 is 3, and no --range is 0.
             r.plan.inputs = {{7, 3}};
             r.csv = true;
             // Given as --coeff=-0.5,3 here and as two words in later cases; both spellings must
             // give the same pair, also when the value begins with a minus sign.
             r.plan.coefficients = Coefficients{-0.5, 3};
             r.plan.interval = 2ms;
             r.plan.count = 4;
         })},
        {"read EA2", Asked(Command::read, [](Request& r) {
             r.plan.inputs = {{2, 0}};
             // Without --count, read takes a single reading, so the count is set although the
             // command line does not mention it.
             r.plan.count = 1;
         })},
        {"read EA2 --coeff -.5,1", Asked(Command::read, [](Request& r) {
             r.plan.inputs = {{2, 0}};
             r.plan.count = 1;
             r.plan.coefficients = Coefficients{-0.5, 1};
         })},
        {"read EA2 --coeff -5e-1,-.25", Asked(Command::read, [](Request& r) {
             r.plan.inputs = {{2, 0}};
             r.plan.count = 1;
             r.plan.coefficients = Coefficients{-0.5, -0.25};
         })},
        {"log EA3,EA1 --range 5 --interval 0 --duration 1.5min --output mesures.csv",
         Asked(Command::log, [](Request& r) {
             // The inputs stay in the order written, not sorted by number, and the one --range
             // applies to both.
             r.plan.inputs = {{3, 1}, {1, 1}};
             // 1.5 × 60 s. An --interval of 0 is accepted and equals the default, whereas the
             // refusals above show that a --duration of 0 is not.
             r.plan.duration = 90s;
             r.outputFile = "mesures.csv";
         })},
        {"log EA3 --interval 1ms --count 1 --utc", Asked(Command::log, [](Request& r) {
             r.plan.inputs = {{3, 0}};
             r.plan.interval = 1ms;
             r.plan.count = 1;
             r.utcColumn = true;
         })},
        {"log EA3,EA1 --interval 1ms --count 1 --wide", Asked(Command::log, [](Request& r) {
             r.plan.inputs = {{3, 0}, {1, 0}};
             r.plan.interval = 1ms;
             r.plan.count = 1;
             r.wideCsv = true;
         })},
        {"read EA2 --realtime", Asked(Command::read, [](Request& r) {
             r.plan.inputs = {{2, 0}};
             r.plan.count = 1;
             r.realtime = true;
         })},
        {"log EA3 --interval 1ms --count 1 --realtime", Asked(Command::log, [](Request& r) {
             r.plan.inputs = {{3, 0}};
             r.plan.interval = 1ms;
             r.plan.count = 1;
             r.realtime = true;
         })},
        // The triggering input, not written, read last; the window counted
        // by the trigger, not by the plan.
        {"capture EA2,EA5 --trigger ea0:falling:-500mV --count 200 --interval 1ms --pretrigger 25% "
         "--hysteresis 50mV --timeout 2s --wide",
         Asked(Command::capture, [](Request& r) {
             r.plan.inputs = {{2, 0}, {5, 0}, {0, 0}};
             r.plan.interval = 1ms;
             // Only the first two of the three planned inputs are to be written. The count is what
             // separates them from the triggering input placed after them.
             r.capturedInputs = 2;
             // The level is -500 / 1000 = -0.5 V, the hysteresis 50 / 1000 = 0.05 V. The
             // pretrigger share is turned into ticks of the window: 25% of 200 is 50.
             r.trigger = {0, TriggerSlope::falling, -0.5, 0.05, 200, 50, 0, TriggerMode::single, 0};
             r.timeout = 2s;
             r.wideCsv = true;
         })},
        {"capture EA1 --trigger EA1:rising:2 --count 10 --interval 0 --range 2.5",
         Asked(Command::capture, [](Request& r) {
             // EA1 is both captured and triggering, so it is not added a second time: one input is
             // read and that one is written.
             r.plan.inputs = {{1, 2}};
             r.capturedInputs = 1;
             // A level without a unit is taken as volts here, so 2 is 2.0 V, while send and
             // --amplitude refuse a bare number. No --hysteresis and no --pretrigger leave both at
             // 0.
             r.trigger = {1, TriggerSlope::rising, 2.0, 0.0, 10, 0, 0, TriggerMode::single, 0};
         })},
        {"reset", Asked(Command::reset)},
        {"autotest", Asked(Command::autotest)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedCommandLine p = Parse(c.line);
        // Fatal, unlike the check in Refusals: the request of a refused line says nothing, and
        // comparing it would bury the parser's own message, printed here.
        ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::run) << p.error;
        ExpectSameRequest(p.request, c.request);
    }
}

TEST(ArgumentsTest, HelpAndVersion) {
    using Outcome = ParsedCommandLine::Outcome;
    // Help wins over what is missing: read alone is refused for want of an input, yet read --help
    // asks for help.
    for (const auto& [line, outcome] : {std::pair{"--help", Outcome::help}, std::pair{"read --help", Outcome::help},
                                        std::pair{"-h", Outcome::help}, std::pair{"--version", Outcome::version}}) {
        EXPECT_EQ(Parse(line).outcome, outcome) << line;
    }
}

}  // namespace
}  // namespace vantrel::cli
