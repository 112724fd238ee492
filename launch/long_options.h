#pragma once
// The command line of a program without a toolkit (the server, the MQTT
// bridge): long options one at a time, "--name VALUE" or "--name=VALUE",
// and the options every such program shares (--help, --version, the card's).

#include <string>
#include <string_view>

#include "card/card_backend.h"
#include "launch/command_line_end.h"

namespace vantrel::launch {

// A refused command line, in French.
struct OptionFailure {
    std::string text;
};

class LongOptions {
public:
    LongOptions(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    // The next option; false past the last.
    bool next();
    std::string_view name() const { return name_; }
    // Its value, after '=' or as the next argument.
    std::string_view value();
    // Refuses a value given with '=' to an option that takes none.
    void noValue() const;

    // --help (-h), --version, --simulation, --trace and --fault VALUE: true
    // when the current option is one of them. help and version set outcome,
    // after which the caller stops.
    bool takeShared(CardChoice& card, std::string& fault, CommandLineOutcome& outcome);

private:
    int argc_;
    const char* const* argv_;
    int at_ = 0;
    std::string_view name_, value_;
    bool hasValue_ = false;
};

// The --fault given (empty: none) into the card's choice: only with
// --simulation, no-card or refused.
void ApplyFault(const std::string& fault, CardChoice& card);

}  // namespace vantrel::launch
