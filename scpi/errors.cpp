#include "scpi/errors.h"

#include <string>

namespace vantrel::scpi {
namespace {

struct Text {
    int code;
    std::string_view text;
};

constexpr Text texts[] = {
    {code::noError, "No error"},
    {code::commandError, "Command error"},
    {code::invalidCharacter, "Invalid character"},
    {code::syntaxError, "Syntax error"},
    {code::invalidSeparator, "Invalid separator"},
    {code::dataTypeError, "Data type error"},
    {code::parameterNotAllowed, "Parameter not allowed"},
    {code::missingParameter, "Missing parameter"},
    {code::headerError, "Command header error"},
    {code::programMnemonicTooLong, "Program mnemonic too long"},
    {code::undefinedHeader, "Undefined header"},
    {code::headerSuffixOutOfRange, "Header suffix out of range"},
    {code::numericDataError, "Numeric data error"},
    {code::invalidCharacterInNumber, "Invalid character in number"},
    {code::exponentTooLarge, "Exponent too large"},
    {code::invalidSuffix, "Invalid suffix"},
    {code::suffixNotAllowed, "Suffix not allowed"},
    {code::invalidCharacterData, "Invalid character data"},
    {code::stringDataNotAllowed, "String data not allowed"},
    {code::blockDataNotAllowed, "Block data not allowed"},
    {code::invalidExpression, "Invalid expression"},
    {code::executionError, "Execution error"},
    {code::initIgnored, "Init ignored"},
    {code::settingsConflict, "Settings conflict"},
    {code::dataOutOfRange, "Data out of range"},
    {code::illegalParameterValue, "Illegal parameter value"},
    {code::outOfMemory, "Out of memory"},
    {code::selfTestFailed, "Self-test failed"},
    {code::queueOverflow, "Queue overflow"},
    {code::inputBufferOverrun, "Input buffer overrun"},
    {code::queryInterrupted, "Query INTERRUPTED"},
    {code::queryUnterminated, "Query UNTERMINATED"},
};

}  // namespace

std::string_view StandardText(int errorCode) {
    for (const Text& t : texts)
        if (t.code == errorCode) return t.text;
    return {};
}

ScpiError::ScpiError(int errorCode, std::string detail)
    : std::runtime_error(ErrorEntry(errorCode, detail)), code_(errorCode), detail_(std::move(detail)) {}

std::string ErrorEntry(int errorCode, std::string_view detail) {
    std::string text(StandardText(errorCode));
    if (!detail.empty()) {
        if (!text.empty()) text += ';';
        text += detail;
    }
    std::string entry = std::to_string(errorCode) + ",\"";
    for (char c : text) {
        if (c == '"') entry += '"';
        entry += c;
    }
    entry += '"';
    return entry;
}

void ErrorQueue::push(int errorCode, std::string detail) {
    if (entries_.size() >= capacity) {
        entries_.back() = {code::queueOverflow, {}};
        return;
    }
    entries_.push_back({errorCode, std::move(detail)});
}

std::string ErrorQueue::next() {
    if (entries_.empty()) return ErrorEntry(code::noError, {});
    const Entry entry = std::move(entries_.front());
    entries_.pop_front();
    return ErrorEntry(entry.code, entry.detail);
}

}  // namespace vantrel::scpi
