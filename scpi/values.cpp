/*
 * Turns the text of parsed parameters into numbers, booleans and channel lists, and formats
 * numbers and channel lists for answers. NumericValue picks the path by the parameter's kind:
 * keywords become limits, text starting with # goes to NonDecimal, other numbers go to Decimal,
 * which takes off a suffix and hands the rest to ReadQuantity. The functions share no changing
 * state, and bad input leaves them as a ScpiError carrying the matching code.
 */
#include "scpi/values.h"

#include <charconv>
#include <cmath>

#include "actions/number_text.h"
#include "actions/quantity_text.h"
#include "scpi/errors.h"

namespace vantrel::scpi {
namespace {

// Only a to z are changed, so the result does not depend on the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The second argument must already be in capitals: only the first is converted, so a small letter
// in upper would never match.
bool SameUpper(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Upper(text[i]) != upper[i]) return false;
    return true;
}

double NonDecimal(std::string_view text) {
    // #H, #Q or #B, then the digits of that base.
    if (text.size() < 3) throw ScpiError(code::numericDataError);
    const char base = Upper(text[1]);
    const int radix = base == 'H' ? 16 : base == 'Q' ? 8 : base == 'B' ? 2 : 0;
    if (radix == 0) throw ScpiError(code::numericDataError);
    // The size test above leaves at least one character here, which the call to front() below
    // relies on.
    const std::string_view digits = text.substr(2);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, radix);
    // from_chars stops at the first character that is no digit of the base, so #B102 ends at the 2
    // and is refused here. A number too long for 64 bits is still read to its end and falls to the
    // next test.
    if (end != digits.data() + digits.size() || digits.front() == '-' || digits.front() == '+')
        throw ScpiError(code::invalidCharacterInNumber);
    // Up to 2^53 every whole number has an exact double, so the cast below loses nothing. #HFF
    // gives 255.
    if (error != std::errc{} || value > (std::uint64_t{1} << 53)) throw ScpiError(code::dataOutOfRange);
    return static_cast<double>(value);
}

// Hertz, degree and percent map to none because TakeSuffix removes their suffixes before
// ReadQuantity sees the number.
QuantityUnit QuantityUnitOf(Unit unit) {
    switch (unit) {
    case Unit::volt: return QuantityUnit::volt;
    case Unit::second: return QuantityUnit::second;
    case Unit::none:
    case Unit::hertz:
    case Unit::degree:
    case Unit::percent: break;
    }
    return QuantityUnit::none;
}

// The instrument's own suffixes, IEEE 488.2's (matched in any case): the
// family's reader knows no mega, and no degree or percent.
struct Suffix {
    Unit unit;
    std::string_view text;  // in capitals
    int powerOfTen;
};
constexpr Suffix suffixes[] = {
    {Unit::hertz, "HZ", 0},    {Unit::hertz, "KHZ", 3}, {Unit::hertz, "MHZ", 6},
    {Unit::hertz, "MAHZ", 6},  {Unit::degree, "DEG", 0}, {Unit::percent, "PCT", 0},
};

// The suffix that ends the text, if it is one of the unit's; the text is
// then the number before it.
const Suffix* TakeSuffix(std::string_view& text, Unit unit) {
    // Works backwards: past the blanks, then over the letters. "0.002 KHZ" yields KHZ and leaves
    // "0.002 "; "1E3HZ" stops at the 3, so the exponent stays with the number. When nothing
    // matches, text is left as it was.
    std::size_t start = text.size();
    while (start > 0 && IsBlank(text[start - 1])) --start;
    std::size_t end = start;
    while (start > 0 && ((text[start - 1] >= 'A' && text[start - 1] <= 'Z') || (text[start - 1] >= 'a' && text[start - 1] <= 'z')))
        --start;
    const std::string_view letters = text.substr(start, end - start);
    for (const Suffix& s : suffixes) {
        if (s.unit == unit && SameUpper(letters, s.text)) {
            text = text.substr(0, start);
            return &s;
        }
    }
    return nullptr;
}

// The family's reader of numbers, with an instrument's blanks; its faults
// become the standard's codes.
double Decimal(std::string_view text, Unit unit) {
    const bool own = unit == Unit::hertz || unit == Unit::degree || unit == Unit::percent;
    try {
        std::string_view number = text;
        const Suffix* suffix = own ? TakeSuffix(number, unit) : nullptr;
        Quantity q = ReadQuantity(number, QuantityUnitOf(unit), false, QuantityBlanks::alsoAroundExponent);
        // The multiplier goes into the decimal exponent before the value is formed, so 0.002 KHZ
        // gets 3 more and comes out as 2 Hz.
        if (suffix) q.exponent += suffix->powerOfTen;
        const double value = q.value();
        if (std::isinf(value)) throw ScpiError(code::dataOutOfRange);
        return value;
    } catch (const EQuantityText& refused) {
        // Letters that are not one of the unit's suffixes.
        if (own && refused.fault() == QuantityFault::unitNotAllowed) throw ScpiError(code::invalidSuffix);
        // The remaining faults map one to one onto codes, except the last two, which leave the
        // switch to be told apart by how the text begins.
        switch (refused.fault()) {
        case QuantityFault::exponentTooLarge: throw ScpiError(code::exponentTooLarge);
        case QuantityFault::unitUnknown: throw ScpiError(code::invalidSuffix);
        case QuantityFault::unitNotAllowed: throw ScpiError(code::suffixNotAllowed);
        case QuantityFault::outOfRange: throw ScpiError(code::dataOutOfRange);
        case QuantityFault::notANumber:
        case QuantityFault::unitMissing: break;
        }
        // A number that starts well and goes wrong has a bad character in it;
        // one with no digits at all is no number.
        std::size_t i = text.front() == '+' || text.front() == '-' ? 1 : 0;
        // After an optional sign and point, a digit decides: "12x" and "-.5x" have an invalid
        // character, "x12" is a numeric data error. The whole text is looked at, not the part left
        // by TakeSuffix.
        if (i < text.size() && text[i] == '.') ++i;
        throw ScpiError(i < text.size() && IsDigit(text[i]) ? code::invalidCharacterInNumber
                                                            : code::numericDataError);
    }
}

}  // namespace

// Builds both spellings from the capitals and digits of keyword. VOLTage gives VOLT and VOLTAGE; a
// length in between, such as VOLTA, matches neither.
bool MatchesKeyword(std::string_view text, std::string_view keyword) {
    std::string shortForm, longForm;
    for (char c : keyword) {
        if ((c >= 'A' && c <= 'Z') || IsDigit(c)) shortForm += c;
        longForm += Upper(c);
    }
    return SameUpper(text, shortForm) || SameUpper(text, longForm);
}

// The limits serve only the three keywords; a number is returned even when it lies outside them. A
// # number takes no unit and counts as already in the base unit. Numeric text must not be empty,
// since its first character is read unchecked.
double NumericValue(const Parameter& parameter, Unit unit, const NumericLimits& limits) {
    switch (parameter.kind) {
    case Parameter::Kind::character:
        if (MatchesKeyword(parameter.text, "MINimum")) return limits.minimum;
        if (MatchesKeyword(parameter.text, "MAXimum")) return limits.maximum;
        if (MatchesKeyword(parameter.text, "DEFault")) return limits.byDefault;
        throw ScpiError(code::illegalParameterValue);
    case Parameter::Kind::numeric:
        if (parameter.text.front() == '#') return NonDecimal(parameter.text);
        return Decimal(parameter.text, unit);
    case Parameter::Kind::string:
        throw ScpiError(code::stringDataNotAllowed);
    case Parameter::Kind::block:
        throw ScpiError(code::blockDataNotAllowed);
    case Parameter::Kind::expression:
        break;
    }
    throw ScpiError(code::dataTypeError);
}

bool BooleanValue(const Parameter& parameter) {
    if (parameter.kind == Parameter::Kind::character) {
        if (MatchesKeyword(parameter.text, "ON")) return true;
        if (MatchesKeyword(parameter.text, "OFF")) return false;
        throw ScpiError(code::illegalParameterValue);
    }
    // Words were dealt with above, so the limits given here are never used. Rounding is to the
    // nearest whole number, halves away from zero: 0.4 is OFF, 0.5 is ON.
    return std::lround(NumericValue(parameter, Unit::none, {0, 1, 0})) != 0;
}

std::vector<std::uint8_t> ChannelList(const Parameter& parameter) {
    if (parameter.kind != Parameter::Kind::expression) throw ScpiError(code::dataTypeError);
    std::string_view text = parameter.text;  // "(@...)"
    // Drops the two parentheses without looking at them, so an expression must come with both.
    text.remove_prefix(1);
    text.remove_suffix(1);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    if (text.empty() || text.front() != '@') throw ScpiError(code::invalidExpression);
    text.remove_prefix(1);
    std::vector<std::uint8_t> channels;
    // Reads one channel from the front of text and consumes it with the blanks around it, so the
    // caller next sees a colon, a comma or the end. An empty place, as in (@) or after a last
    // comma, is an invalid expression.
    const auto channel = [&]() -> int {
        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
        int value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc::result_out_of_range) throw ScpiError(code::dataOutOfRange);
        if (error != std::errc{}) throw ScpiError(code::invalidExpression);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
        // This range also makes the later cast to uint8_t exact. A minus sign is read by
        // from_chars, so -1 gets this far and is out of range.
        if (value < 0 || value > 7) throw ScpiError(code::dataOutOfRange, "channels 0 to 7");
        return value;
    };
    for (;;) {
        const int first = channel();
        int last = first;
        if (!text.empty() && text.front() == ':') {
            text.remove_prefix(1);
            last = channel();
        }
        const int step = last >= first ? 1 : -1;
        // The end is tested after the push, so both ends are included and either direction stops:
        // 3:1 gives 3, 2, 1 and 2:2 gives 2 once. Repeats across the list are kept.
        for (int c = first;; c += step) {
            channels.push_back(static_cast<std::uint8_t>(c));
            if (c == last) break;
        }
        if (text.empty()) return channels;
        if (text.front() != ',') throw ScpiError(code::invalidExpression);
        text.remove_prefix(1);
    }
}

// An empty list gives "(@)", which ChannelList itself would refuse.
std::string ChannelListText(const std::vector<std::uint8_t>& channels) {
    std::string text = "(@";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(static_cast<unsigned>(channels[i]));
    }
    return text + ")";
}

std::string NumberText(double value) { return GeneralNumberText(value, '.'); }

}  // namespace vantrel::scpi
