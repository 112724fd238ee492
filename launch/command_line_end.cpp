/*
 * Turns the outcome of a command line into an exit status, or into no status when the program is
 * to run.
 */
#include "launch/command_line_end.h"

#include <cstdio>

namespace vantrel::launch {

std::string VersionText(const char* program) {
    // The std::string comes first so that each + joins strings instead of adding pointers.
    return std::string(program) + " " + VANTREL_VERSION + "\n" + licenceText + "\n";
}

std::optional<int> EndWithoutRun(CommandLineOutcome outcome, const char* program, const std::string& error,
                                 const std::function<int(bool version)>& show, const char* helpGives) {
    switch (outcome) {
    case CommandLineOutcome::run: return std::nullopt;
    case CommandLineOutcome::help: return show(false);
    case CommandLineOutcome::version: return show(true);
    // Only an error reaches the message below.
    case CommandLineOutcome::error: break;
    }
    std::fprintf(stderr, "%s : %s\n%s --help donne %s.\n", program, error.c_str(), program, helpGives);
    return 2;
}

}  // namespace vantrel::launch
