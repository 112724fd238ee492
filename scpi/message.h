// One line of program messages as IEEE 488.2 reads it: units separated by
// ";", each a header (common "*IDN?" or compound ":SOUR1:VOLT:LEV") and
// parameters separated by ",".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::scpi {

struct Parameter {
    enum class Kind {
        numeric,     // 2.5, -1E3, 2500mV, #HFF
        character,   // MIN, ASCii, ON
        string,      // "text" or 'text' (text holds the unquoted content)
        expression,  // (@0,2:3) (text holds it with its parentheses)
        block,       // #15hello
    };
    Kind kind;
    std::string text;
};

struct MessageUnit {
    bool common = false;    // *IDN?
    bool absolute = false;  // the header began with ":"
    std::vector<std::string> nodes;  // mnemonics as typed, suffixes included
    bool query = false;
    std::vector<Parameter> parameters;
};

// Reads the units of one line (without its LF) in order. next() throws
// ScpiError (a command error, -1xx) at the first malformed unit; the rest of
// the line is not to be executed then.
class MessageReader {
public:
    explicit MessageReader(std::string_view line) : rest_(line) {}
    // The next unit, or nothing at the end of the line.
    std::optional<MessageUnit> next();

private:
    void skipBlanks();
    void readHeader(MessageUnit& unit);
    std::string readMnemonic();
    Parameter readParameter();
    bool atUnitEnd() const;

    std::string_view rest_;
    bool failed_ = false;
};

}  // namespace vantrel::scpi
