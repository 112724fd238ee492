// SCPI errors: the standard codes with SCPI-99's texts, the card's own
// failures as positive codes with the panel's texts, and the error queue of
// one client.
#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::scpi {

namespace code {
inline constexpr int noError = 0;
inline constexpr int commandError = -100;
inline constexpr int invalidCharacter = -101;
inline constexpr int syntaxError = -102;
inline constexpr int invalidSeparator = -103;
inline constexpr int dataTypeError = -104;
inline constexpr int parameterNotAllowed = -108;
inline constexpr int missingParameter = -109;
inline constexpr int headerError = -110;
inline constexpr int programMnemonicTooLong = -112;
inline constexpr int undefinedHeader = -113;
inline constexpr int headerSuffixOutOfRange = -114;
inline constexpr int numericDataError = -120;
inline constexpr int invalidCharacterInNumber = -121;
inline constexpr int exponentTooLarge = -123;
inline constexpr int invalidSuffix = -131;
inline constexpr int suffixNotAllowed = -138;
inline constexpr int invalidCharacterData = -141;
inline constexpr int stringDataNotAllowed = -158;
inline constexpr int blockDataNotAllowed = -168;
inline constexpr int invalidExpression = -171;
inline constexpr int executionError = -200;
inline constexpr int commandProtected = -203;
inline constexpr int initIgnored = -213;
inline constexpr int settingsConflict = -221;
inline constexpr int dataOutOfRange = -222;
inline constexpr int illegalParameterValue = -224;
inline constexpr int outOfMemory = -225;
inline constexpr int dataStale = -230;
inline constexpr int selfTestFailed = -330;
inline constexpr int queueOverflow = -350;
inline constexpr int inputBufferOverrun = -363;
inline constexpr int queryInterrupted = -410;
inline constexpr int queryUnterminated = -420;
// The card's failures, each with the panel's own message.
inline constexpr int cardTimeout = 1;
inline constexpr int cardBusy = 2;
inline constexpr int cardRefused = 3;
inline constexpr int cardFailure = 4;
inline constexpr int noCard = 5;
}  // namespace code

// SCPI-99's text of a standard code ("Data out of range"); empty for a
// positive code.
std::string_view StandardText(int code);

// A failure of one program message unit, reported in the error queue.
// detail: the text of a card failure, or what follows the standard text
// after ";" (empty for none).
class ScpiError : public std::runtime_error {
public:
    explicit ScpiError(int code, std::string detail = {});
    int code() const { return code_; }
    const std::string& detail() const { return detail_; }

private:
    int code_;
    std::string detail_;
};

// The entry as SYSTem:ERRor? gives it: -222,"Data out of range" or
// 2,"La carte est occupée par un autre programme"; a quote inside the text
// is doubled.
std::string ErrorEntry(int code, std::string_view detail);

// The text in 7-bit ASCII, as answers outside blocks are: accented Latin
// letters lose their accents ("privilégiée" is "privilegiee", "à" is "a",
// "œ" is "oe"), typographic quotes, dashes and spaces become plain ones, an
// ellipsis three full stops, "µ" "u"; anything else is "?".
std::string AsciiText(std::string_view utf8);

// Errors in the order they happened, given in ASCII. When it holds its capacity, the last
// entry is replaced by -350 and later errors are lost until one is read.
class ErrorQueue {
public:
    static constexpr std::size_t capacity = 16;

    void push(int code, std::string detail = {});
    // The oldest entry, removed; 0,"No error" when there is none.
    std::string next();
    std::size_t count() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        int code;
        std::string detail;
    };
    std::deque<Entry> entries_;
};

}  // namespace vantrel::scpi
