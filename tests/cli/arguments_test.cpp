// Whole command lines of vantrel-acq: what they ask for, or the French
// refusal that names the argument.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

ParsedCommandLine Parse(const std::string& line) {
    std::vector<std::string> words{"vantrel-acq"};
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(ArgumentsTest, Refusals) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"", "commande manquante (send, reset, read, log ou autotest)"},
        {"--simulation", "commande manquante (send, reset, read, log ou autotest)"},
        {"lire EA2", "commande inconnue : « lire » (send, reset, read, log ou autotest)"},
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
        {"log EA2 --interval 5 --count 1", "--interval : « 5 » sans unité (us, ms, s ou min)"},
        {"log EA2 --interval 1ms --duration 0", "--duration : « 0 » doit être plus long que 0"},
        {"log EA2 --interval 1ms --count 1 --csv", "option inconnue : --csv"},
        {"--fault=refused reset", "--fault ne vaut qu'avec --simulation"},
        {"--simulation --fault=broken reset", "--fault : « broken » inconnue (no-card ou refused)"},
        {"--trace=x reset", "--trace : « x » inattendu, cette option ne prend pas de valeur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedCommandLine parsed = Parse(c.line);
        EXPECT_EQ(parsed.outcome, ParsedCommandLine::Outcome::error);
        EXPECT_EQ(parsed.error, c.message);
    }
}

TEST(ArgumentsTest, WhatEachCommandAsksFor) {
    ParsedCommandLine p = Parse("--simulation --fault=no-card --trace send SA2 -10V");
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::run) << p.error;
    EXPECT_TRUE(p.request.card.simulation);
    EXPECT_EQ(p.request.card.fault, CardFault::noCard);
    EXPECT_TRUE(p.request.card.trace);
    EXPECT_EQ(p.request.command, Command::send);
    EXPECT_EQ(p.request.output, 2);
    EXPECT_EQ(p.request.code, 0);

    p = Parse("read EA7 --range 1.25 --csv --coeff=-0.5,3 --interval 2ms --count 4 --simulation");
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::run) << p.error;
    EXPECT_TRUE(p.request.card.simulation);
    EXPECT_EQ(p.request.command, Command::read);
    EXPECT_EQ(p.request.plan.inputs, (std::vector<InputChoice>{{7, 3}}));
    EXPECT_TRUE(p.request.csv);
    ASSERT_TRUE(p.request.plan.coefficients);
    EXPECT_EQ(p.request.plan.coefficients->a, -0.5);
    EXPECT_EQ(p.request.plan.interval, 2ms);
    EXPECT_EQ(p.request.plan.count, 4u);

    p = Parse("read EA2");
    EXPECT_EQ(p.request.plan.count, 1u);
    EXPECT_EQ(p.request.plan.interval, 0ns);
    EXPECT_EQ(p.request.plan.inputs, (std::vector<InputChoice>{{2, 0}}));

    p = Parse("log EA3,EA1 --range 5 --interval 0 --duration 1.5min --output mesures.csv");
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::run) << p.error;
    EXPECT_EQ(p.request.command, Command::log);
    EXPECT_EQ(p.request.plan.inputs, (std::vector<InputChoice>{{3, 1}, {1, 1}}));
    EXPECT_EQ(p.request.plan.duration, 90s);
    EXPECT_FALSE(p.request.plan.count);
    EXPECT_EQ(p.request.outputFile, "mesures.csv");
    EXPECT_FALSE(p.request.utcColumn);
    EXPECT_TRUE(Parse("log EA3 --interval 1ms --count 1 --utc").request.utcColumn);

    EXPECT_EQ(Parse("reset").request.command, Command::reset);
    EXPECT_EQ(Parse("autotest").request.command, Command::autotest);
    EXPECT_EQ(Parse("--help").outcome, ParsedCommandLine::Outcome::help);
    EXPECT_EQ(Parse("read --help").outcome, ParsedCommandLine::Outcome::help);
    EXPECT_EQ(Parse("--version").outcome, ParsedCommandLine::Outcome::version);
}

}  // namespace
}  // namespace vantrel::cli
