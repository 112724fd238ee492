/*
 * Builds the text of SCPI errors and keeps them for one client until they are read. A ScpiError
 * formats its entry at once for what(), but keeps code and detail apart so that the queue can
 * store them and format them again. The queue holds the detail as it came and turns it into ASCII
 * only when the entry is read. Codes missing from the table have no standard text, and their
 * detail then stands alone.
 */
#include "scpi/errors.h"

#include <string>

namespace vantrel::scpi {
namespace {

struct Text {
    int code;
    std::string_view text;
};

// Searched from the top by StandardText. A new standard code needs a row here, or its entries show
// only the detail, or an empty text.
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
    {code::commandProtected, "Command protected"},
    {code::initIgnored, "Init ignored"},
    {code::settingsConflict, "Settings conflict"},
    {code::dataOutOfRange, "Data out of range"},
    {code::illegalParameterValue, "Illegal parameter value"},
    {code::outOfMemory, "Out of memory"},
    {code::dataStale, "Data corrupt or stale"},
    {code::selfTestFailed, "Self-test failed"},
    {code::queueOverflow, "Queue overflow"},
    {code::inputBufferOverrun, "Input buffer overrun"},
    {code::queryInterrupted, "Query INTERRUPTED"},
    {code::queryUnterminated, "Query UNTERMINATED"},
};

// U+00C0 to U+00FF without their accents ("" where there is no letter).
constexpr std::string_view latinLetters[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y"};

std::string_view AsciiOf(char32_t c) {
    // The range test keeps the index within the 64 entries: U+00E9 gives 0xE9 - 0xC0 = 41, which
    // is "e".
    if (c >= 0xC0 && c <= 0xFF) return latinLetters[c - 0xC0];
    // Combining accents (a text in decomposed form): the letter before
    // stays, without them.
    if (c >= 0x300 && c <= 0x36F) return "";
    switch (c) {
    case 0xA0: case 0x2007: case 0x2009: case 0x202F: return " ";
    case 0xAB: case 0xBB: case 0x201C: case 0x201D: case 0x201E: return "\"";
    case 0x2018: case 0x2019: case 0x201A: return "'";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0xB0: return " deg";
    case 0xB5: case 0x3BC: return "u";  // micro: "µs" is "us"
    case 0xD7: return "x";
    case 0x2264: return "<=";
    case 0x2265: return ">=";
    case 0x152: return "OE";
    case 0x153: return "oe";
    case 0x178: return "Y";
    default: return "?";
    }
}

}  // namespace

// Decodes one UTF-8 character at a time and appends its ASCII form. Bytes below 0x80 are copied
// unchanged, control characters and quotes included.
std::string AsciiText(std::string_view utf8) {
    std::string ascii;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            ascii += static_cast<char>(byte);
            ++i;
            continue;
        }
        // A UTF-8 sequence: its lead byte says how many continuation bytes.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        // Keeps the payload bits of the lead byte. For C3 A9 the length is 2, so C3 & 1F is 3; the
        // next byte adds 0x29, and (3 << 6) | 0x29 is 0xE9.
        char32_t c = length == 1 ? 0 : byte & (0x7F >> length);
        std::size_t taken = 1;
        // Stops at the end of the text or at the first byte that is not a continuation, which is
        // then read afresh: E2 82 41 gives "?" and then "A".
        for (; taken < length && i + taken < utf8.size(); ++taken) {
            const auto next = static_cast<unsigned char>(utf8[i + taken]);
            if ((next & 0xC0) != 0x80) break;
            c = (c << 6) | (next & 0x3F);
        }
        // A sequence cut short or a stray continuation byte becomes one "?". At least one byte is
        // always taken, so the loop moves on.
        ascii += taken == length && length > 1 ? AsciiOf(c) : "?";
        i += taken;
    }
    return ascii;
}

// The view points at a string literal, so it stays valid for the whole program.
std::string_view StandardText(int errorCode) {
    for (const Text& t : texts)
        if (t.code == errorCode) return t.text;
    return {};
}

// The base class is built before the members, so ErrorEntry reads the detail before it is moved
// into detail_.
ScpiError::ScpiError(int errorCode, std::string detail)
    : std::runtime_error(ErrorEntry(errorCode, detail)), code_(errorCode), detail_(std::move(detail)) {}

std::string ErrorEntry(int errorCode, std::string_view detail) {
    std::string text(StandardText(errorCode));
    if (!detail.empty()) {
        // The ";" only separates two texts: -221 with "endless acquisition" gives -221,"Settings
        // conflict;endless acquisition", while a positive code shows its detail without one.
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
    // With 16 entries waiting, the 17th error overwrites the 16th with -350, so both are lost; the
    // 15 oldest stay readable. Further errors write the same -350 again.
    if (entries_.size() >= capacity) {
        entries_.back() = {code::queueOverflow, {}};
        return;
    }
    entries_.push_back({errorCode, std::move(detail)});
}

std::string ErrorQueue::next() {
    if (entries_.empty()) return ErrorEntry(code::noError, {});
    // Moved out before pop_front destroys the element. Only the detail needs AsciiText, as the
    // standard texts are ASCII already.
    const Entry entry = std::move(entries_.front());
    entries_.pop_front();
    return ErrorEntry(entry.code, AsciiText(entry.detail));
}

}  // namespace vantrel::scpi
