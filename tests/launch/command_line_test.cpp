// The command line every windowed program shares: the card's options, help
// and version, Qt's own options let through, and the French refusals. Each
// program's test keeps one row of its own on top of this table.
#include <gtest/gtest.h>

#include <utility>

#include <QCommandLineParser>
#include <QStringList>

#include "launch/card_options.h"
#include "launch/toolkit_options.h"

namespace vantrel::launch {
namespace {

// Cuts at each space and drops empty pieces, so no argument in these tables can contain a space.
// The leading "p" stands for the program's name.
QStringList Split(const char* line) { return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

TEST(CommandLine, QtsOwnOptionsAreLeftToTheToolkit) {
    // A toolkit option goes together with its value, whether that is the next argument or follows
    // an equals sign, while -reverse takes none and removes only itself. Options the toolkit does
    // not know stay in place for the parser to judge.
    const std::pair<const char*, const char*> cases[] = {
        {"p -platform offscreen --simulation", "p --simulation"},
        {"p --platform xcb -display :1 --trace", "p --trace"},
        {"p -style=Fusion -reverse -qwindowtitle T --simulation", "p --simulation"},
        {"p -geometry 400x300 -qwindowtitle t -session s", "p"},
        {"p --stylesheet=a.qss -style Fusion", "p"},
        {"p --simulation --fault=refused", "p --simulation --fault=refused"},
        {"p -x --bogus", "p -x --bogus"},
    };
    for (auto [given, kept] : cases) EXPECT_EQ(WithoutToolkitOptions(Split(given)), Split(kept)) << given;
}

TEST(CommandLine, TheCardsOptions) {
    // The three card fields count only for a line that runs. For help, version and errors just the
    // outcome and the message are compared.
    struct Case {
        const char* line;
        CommandLineOutcome outcome;
        bool simulation;
        CardFault fault;
        bool trace;
        const char* error;  // the whole French line, for an error
    };
    // --fault takes its value after "=" or as the next argument, and needs --simulation beside it.
    // Names must be complete, so --simul is not read as --simulation, and --trace refuses a value.
    // The toolkit's options are removed during parsing, so they may stand among the card's own.
    const Case cases[] = {
        {"p", CommandLineOutcome::run, false, CardFault::none, false, ""},
        {"p --simulation", CommandLineOutcome::run, true, CardFault::none, false, ""},
        {"p --simulation --fault=no-card", CommandLineOutcome::run, true, CardFault::noCard, false, ""},
        {"p --fault refused --simulation --trace", CommandLineOutcome::run, true, CardFault::refused, true, ""},
        {"p --trace", CommandLineOutcome::run, false, CardFault::none, true, ""},
        {"p -platform offscreen --simulation --fault=no-card --trace", CommandLineOutcome::run, true,
         CardFault::noCard, true, ""},
        {"p -display :1 -style Fusion -reverse --trace", CommandLineOutcome::run, false, CardFault::none, true, ""},
        {"p --simulation --help", CommandLineOutcome::help, false, CardFault::none, false, ""},
        {"p -h", CommandLineOutcome::help, false, CardFault::none, false, ""},
        {"p --version", CommandLineOutcome::version, false, CardFault::none, false, ""},
        {"p -v", CommandLineOutcome::version, false, CardFault::none, false, ""},
        {"p --fault=refused", CommandLineOutcome::error, false, CardFault::none, false,
         "L'option --fault ne vaut qu'avec --simulation."},
        {"p --simulation --fault=fire", CommandLineOutcome::error, true, CardFault::none, false,
         "Panne inconnue : « fire » (no-card ou refused)."},
        {"p --simul", CommandLineOutcome::error, false, CardFault::none, false, "Option inconnue : « simul »."},
        {"p -x", CommandLineOutcome::error, false, CardFault::none, false, "Option inconnue : « x »."},
        // Read as grouped one-letter options, the first of which is unknown.
        {"p -platforms offscreen", CommandLineOutcome::error, false, CardFault::none, false,
         "Option inconnue : « p »."},
        {"p --display=:1", CommandLineOutcome::error, false, CardFault::none, false,
         "Option inconnue : « display »."},
        {"p carte", CommandLineOutcome::error, false, CardFault::none, false, "Argument inattendu : carte"},
        {"p --simulation --fault", CommandLineOutcome::error, true, CardFault::none, false,
         "Valeur manquante après « --fault »."},
        {"p --trace=1", CommandLineOutcome::error, false, CardFault::none, false,
         "Valeur inattendue après « --trace »."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new parser for each line, so that no option declared or read for one line carries over
        // to the next.
        QCommandLineParser parser;
        // Both declarations must come before the parsing: an option not yet declared would be
        // refused as unknown.
        DeclareCardOptions(parser);
        DeclareHelpAndVersion(parser);
        QString error;
        CardChoice card;
        EXPECT_EQ(ParseCommandLine(parser, Split(c.line), card, error), c.outcome);
        // Checked for every outcome, so a line that runs or asks for help must also leave the
        // message empty.
        EXPECT_EQ(error.toStdString(), c.error);
        // After another outcome the card choice has no agreed content: the line with --fault=fire
        // already had --simulation read, the one with --help expects nothing of it.
        if (c.outcome != CommandLineOutcome::run) continue;
        EXPECT_EQ(card.simulation, c.simulation);
        EXPECT_EQ(card.fault, c.fault);
        EXPECT_EQ(card.trace, c.trace);
    }
}

}  // namespace
}  // namespace vantrel::launch
