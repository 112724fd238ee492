/*
 * Cuts one line into message units, consuming rest_ from the front. next() skips blanks and empty
 * units, has readHeader collect the mnemonics and readParameter take the values one by one, and
 * stops just past the unit's ";". The helpers throw at the first fault, and next() then marks the
 * reader as failed before passing the error on. Parameters are sorted by their form only; what
 * they mean is left to the caller.
 */
#include "scpi/message.h"

#include "scpi/errors.h"

namespace vantrel::scpi {
namespace {

// Longest mnemonic SCPI allows.
constexpr std::size_t longestMnemonic = 12;

// CR counts as a blank because LineAssembler removes only the LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A byte outside printable ASCII (NUL, control, any byte of a multi-byte
// UTF-8 sequence) has no place in a program message outside strings and blocks.
[[noreturn]] void Refuse(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) throw ScpiError(code::invalidCharacter);
    throw ScpiError(code::syntaxError);
}

}  // namespace

void MessageReader::skipBlanks() {
    while (!rest_.empty() && IsBlank(rest_.front())) rest_.remove_prefix(1);
}

bool MessageReader::atUnitEnd() const { return rest_.empty() || rest_.front() == ';'; }

std::string MessageReader::readMnemonic() {
    if (rest_.empty() || !IsLetter(rest_.front())) {
        if (rest_.empty()) throw ScpiError(code::syntaxError);
        Refuse(rest_.front());
    }
    std::size_t length = 1;
    while (length < rest_.size() &&
           (IsLetter(rest_[length]) || IsDigit(rest_[length]) || rest_[length] == '_'))
        ++length;
    std::string mnemonic(rest_.substr(0, length));
    rest_.remove_prefix(length);
    // The length limit counts the mnemonic without its numeric suffix.
    std::size_t letters = mnemonic.size();
    while (letters > 0 && IsDigit(mnemonic[letters - 1])) --letters;
    // Only the digits at the end are left out: A1B2 counts as 3, and twelve letters followed by 34
    // still pass.
    if (letters > longestMnemonic) throw ScpiError(code::programMnemonicTooLong);
    return mnemonic;
}

void MessageReader::readHeader(MessageUnit& unit) {
    // Needs a non-empty rest_, which the loop in next() ensures.
    if (rest_.front() == '*') {
        rest_.remove_prefix(1);
        unit.common = true;
        unit.nodes.push_back(readMnemonic());
    } else {
        if (rest_.front() == ':') {
            unit.absolute = true;
            rest_.remove_prefix(1);
        }
        unit.nodes.push_back(readMnemonic());
        // A mnemonic must follow each ":" at once, so "SOUR: VOLT" is a syntax error.
        while (!rest_.empty() && rest_.front() == ':') {
            rest_.remove_prefix(1);
            unit.nodes.push_back(readMnemonic());
        }
    }
    if (!rest_.empty() && rest_.front() == '?') {
        unit.query = true;
        rest_.remove_prefix(1);
    }
}

Parameter MessageReader::readParameter() {
    if (rest_.empty()) throw ScpiError(code::syntaxError);
    const char first = rest_.front();
    if (first == '"' || first == '\'') {
        std::string text;
        std::size_t i = 1;
        for (;;) {
            if (i >= rest_.size()) throw ScpiError(code::syntaxError, "unterminated string");
            if (rest_[i] == first) {
                // A doubled quote stands for one, so 'it''s' gives it's. The other kind of quote
                // is ordinary text.
                if (i + 1 < rest_.size() && rest_[i + 1] == first) {
                    text += first;
                    i += 2;
                    continue;
                }
                break;
            }
            text += rest_[i++];
        }
        rest_.remove_prefix(i + 1);
        return {Parameter::Kind::string, std::move(text)};
    }
    if (first == '(') {
        // Counts nesting, so commas inside (@0,2:3) do not split the parameter. The scan stops at
        // the ")" that brings depth back to 0.
        int depth = 0;
        std::size_t i = 0;
        for (; i < rest_.size(); ++i) {
            if (rest_[i] == '(') ++depth;
            if (rest_[i] == ')' && --depth == 0) break;
        }
        if (i >= rest_.size()) throw ScpiError(code::syntaxError, "unbalanced parentheses");
        std::string text(rest_.substr(0, i + 1));
        rest_.remove_prefix(i + 1);
        return {Parameter::Kind::expression, std::move(text)};
    }
    // The digit tells a block from a number such as #HFF, which goes on to the numeric branch.
    if (first == '#' && rest_.size() > 1 && IsDigit(rest_[1])) {
        // For #15hello, digits is 1 and length becomes 5; the header takes 3 bytes and the text is
        // hello.
        const std::size_t digits = static_cast<std::size_t>(rest_[1] - '0');
        std::size_t length = 0;
        if (digits == 0) {  // indefinite: to the end of the line
            // Takes any ";" or CR along, so no unit can follow such a block.
            length = rest_.size() - 2;
        } else {
            if (rest_.size() < 2 + digits) throw ScpiError(code::syntaxError, "short block");
            for (std::size_t i = 0; i < digits; ++i) {
                const char c = rest_[2 + i];
                if (!IsDigit(c)) throw ScpiError(code::syntaxError, "bad block length");
                // At most nine digits are read, so the length cannot overflow.
                length = length * 10 + static_cast<std::size_t>(c - '0');
            }
            // The size test above keeps this subtraction from wrapping below zero.
            if (rest_.size() - 2 - digits < length) throw ScpiError(code::syntaxError, "short block");
        }
        const std::size_t header = digits == 0 ? 2 : 2 + digits;
        std::string text(rest_.substr(header, length));
        rest_.remove_prefix(header + length);
        return {Parameter::Kind::block, std::move(text)};
    }
    // Numeric or character data: up to the next separator, trailing blanks
    // dropped (a blank may stand between a number and its suffix).
    std::size_t end = 0;
    while (end < rest_.size() && rest_[end] != ',' && rest_[end] != ';') {
        const unsigned char u = static_cast<unsigned char>(rest_[end]);
        if ((u < 0x20 && rest_[end] != '\t' && rest_[end] != '\r') || u >= 0x7f)
            throw ScpiError(code::invalidCharacter);
        ++end;
    }
    std::string_view token = rest_.substr(0, end);
    while (!token.empty() && IsBlank(token.back())) token.remove_suffix(1);
    // Reached by "1,,2", where the second comma follows at once.
    if (token.empty()) throw ScpiError(code::syntaxError, "empty parameter");
    rest_.remove_prefix(end);
    const char c = token.front();
    if (IsLetter(c)) {
        for (char t : token)
            if (!IsLetter(t) && !IsDigit(t) && t != '_') throw ScpiError(code::invalidCharacterData);
        return {Parameter::Kind::character, std::string(token)};
    }
    // Only the first character is tested here, so "2500 mV" passes whole, its inner blank
    // included.
    if (IsDigit(c) || c == '+' || c == '-' || c == '.' || c == '#')
        return {Parameter::Kind::numeric, std::string(token)};
    Refuse(c);
}

std::optional<MessageUnit> MessageReader::next() {
    if (failed_) return std::nullopt;
    try {
        for (;;) {
            skipBlanks();
            if (rest_.empty()) return std::nullopt;
            if (rest_.front() != ';') break;
            rest_.remove_prefix(1);  // an empty unit
        }
        MessageUnit unit;
        readHeader(unit);
        if (!atUnitEnd()) {
            // A blank must part header and parameters: *IDN?x is refused.
            if (!IsBlank(rest_.front())) Refuse(rest_.front());
            skipBlanks();
            while (!atUnitEnd()) {
                unit.parameters.push_back(readParameter());
                skipBlanks();
                if (atUnitEnd()) break;
                if (rest_.front() != ',') Refuse(rest_.front());
                rest_.remove_prefix(1);
                skipBlanks();
                // Without this test the loop would end quietly and "1," would pass as one
                // parameter.
                if (atUnitEnd()) throw ScpiError(code::syntaxError, "missing parameter after ','");
            }
        }
        if (!rest_.empty()) rest_.remove_prefix(1);  // the ";"
        return unit;
    } catch (const ScpiError&) {
        // rest_ may now stand in the middle of a unit, so later calls return nothing instead of
        // reading on from there.
        failed_ = true;
        throw;
    }
}

}  // namespace vantrel::scpi
