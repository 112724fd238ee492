// The command line of the programs without a toolkit: "--name VALUE" and
// "--name=VALUE", the options they share, and the French refusals.
#include "launch/long_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantrel::launch {
namespace {

// What a walk over the line gives: the shared options taken, every other
// option with its value ("--port=5"), or the refusal.
std::string Walk(const std::string& line, CardChoice& card, CommandLineOutcome& outcome) {
    // The first word stands in for the program's name in argv[0]. The line is split at blanks, so
    // a value in these cases can't contain a space.
    std::vector<std::string> words{"p"};
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    // The pointers lead into the strings of words, so words must be complete before this loop and
    // stay untouched while options is in use.
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::string seen, fault;
    try {
        LongOptions options(static_cast<int>(argv.size()), argv.data());
        while (options.next()) {
            // The shared options get the first look. Help and version move outcome away from run,
            // which ends the loop: in "-h --port" the missing value of --port is never noticed.
            if (options.takeShared(card, fault, outcome)) {
                if (outcome != CommandLineOutcome::run) break;
            } else if (options.name() == "--flag") {
                options.noValue();
                seen += "--flag ";
            } else {
                seen += std::string(options.name()) + "=" + std::string(options.value()) + " ";
            }
        }
        // The fault is judged only once the whole line is read, because it depends on
        // --simulation: "--fault=no-card" alone is refused here, and the catch below turns that
        // into text.
        ApplyFault(fault, card);
    } catch (const OptionFailure& failure) {
        // A refusal replaces whatever was seen, but card keeps what was taken before it:
        // "--simulation --fault=x" still leaves simulation true.
        return "refus : " + failure.text;
    }
    return seen;
}

TEST(LongOptions, ValuesSharedOptionsAndRefusals) {
    struct Case {
        const char* line;
        const char* walked;
        CommandLineOutcome outcome;
        bool simulation;
        CardFault fault;
    };
    // Only the first "=" separates name from value, so "--name=a=b" has the value "a=b".
    const Case cases[] = {
        {"--port 5 --name=a=b --flag", "--port=5 --name=a=b --flag ", CommandLineOutcome::run, false, CardFault::none},
        {"--simulation --trace --fault=no-card", "", CommandLineOutcome::run, true, CardFault::noCard},
        {"--simulation --fault refused", "", CommandLineOutcome::run, true, CardFault::refused},
        // help stops the walk: what follows is never read.
        {"-h --port", "", CommandLineOutcome::help, false, CardFault::none},
        {"--version", "", CommandLineOutcome::version, false, CardFault::none},
        {"--port", "refus : --port attend une valeur", CommandLineOutcome::run, false, CardFault::none},
        {"--flag=1", "refus : --flag ne prend pas de valeur", CommandLineOutcome::run, false, CardFault::none},
        {"--help=1", "refus : --help ne prend pas de valeur", CommandLineOutcome::run, false, CardFault::none},
        {"--fault=no-card", "refus : --fault ne vaut qu'avec --simulation", CommandLineOutcome::run, false,
         CardFault::none},
        {"--simulation --fault=x", "refus : --fault : « x » inconnue (no-card ou refused)", CommandLineOutcome::run,
         true, CardFault::none},
    };
    for (const Case& c : cases) {
        // Both start afresh for each row, since Walk changes them in place and the checks after it
        // read them.
        CardChoice card;
        CommandLineOutcome outcome = CommandLineOutcome::run;
        EXPECT_EQ(Walk(c.line, card, outcome), c.walked) << c.line;
        EXPECT_EQ(outcome, c.outcome) << c.line;
        EXPECT_EQ(card.simulation, c.simulation) << c.line;
        EXPECT_EQ(card.fault, c.fault) << c.line;
    }
}

}  // namespace
}  // namespace vantrel::launch
