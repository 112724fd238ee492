#include "scpi/values.h"

#include <charconv>
#include <cmath>

#include "actions/number_text.h"
#include "scpi/errors.h"

namespace vantrel::scpi {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool SameUpper(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Upper(text[i]) != upper[i]) return false;
    return true;
}

struct Suffix {
    std::string_view text;
    int powerOfTen;
};
// SCPI's multipliers with the unit (M is milli; MV is the millivolt).
constexpr Suffix voltSuffixes[] = {{"V", 0}, {"MV", -3}, {"UV", -6}, {"NV", -9}, {"KV", 3}};
constexpr Suffix secondSuffixes[] = {{"S", 0}, {"MS", -3}, {"US", -6}, {"NS", -9}, {"KS", 3}};

int SuffixPower(std::string_view suffix, Unit unit) {
    if (unit == Unit::none) throw ScpiError(code::suffixNotAllowed);
    const auto& table = unit == Unit::volt ? voltSuffixes : secondSuffixes;
    for (const Suffix& s : table)
        if (SameUpper(suffix, s.text)) return s.powerOfTen;
    throw ScpiError(code::invalidSuffix);
}

double NonDecimal(std::string_view text) {
    // #H, #Q or #B, then the digits of that base.
    if (text.size() < 3) throw ScpiError(code::numericDataError);
    const char base = Upper(text[1]);
    const int radix = base == 'H' ? 16 : base == 'Q' ? 8 : base == 'B' ? 2 : 0;
    if (radix == 0) throw ScpiError(code::numericDataError);
    const std::string_view digits = text.substr(2);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, radix);
    if (end != digits.data() + digits.size() || digits.front() == '-' || digits.front() == '+')
        throw ScpiError(code::invalidCharacterInNumber);
    if (error != std::errc{} || value > (std::uint64_t{1} << 53)) throw ScpiError(code::dataOutOfRange);
    return static_cast<double>(value);
}

// The power of ten of the first significant digit of mantissa (digits with
// an optional sign and point) times ten to the exponent.
long DecimalMagnitude(std::string_view mantissa, long exponent) {
    const std::size_t point = mantissa.find('.');
    const std::size_t units = point == std::string_view::npos ? mantissa.size() : point;  // past the unit digit
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (!IsDigit(mantissa[i]) || mantissa[i] == '0') continue;
        const long place = i < units ? static_cast<long>(units - i - 1) : -static_cast<long>(i - units);
        return place + exponent;
    }
    return 0;
}

double Decimal(std::string_view text, Unit unit) {
    std::size_t i = 0;
    std::string mantissa;
    if (text[i] == '+' || text[i] == '-') mantissa += text[i++];
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) mantissa += text[i++], ++digits;
    if (i < text.size() && text[i] == '.') {
        mantissa += text[i++];
        while (i < text.size() && IsDigit(text[i])) mantissa += text[i++], ++digits;
    }
    if (digits == 0) throw ScpiError(code::numericDataError);
    long exponent = 0;
    std::size_t j = i;
    while (j < text.size() && IsBlank(text[j])) ++j;
    if (j < text.size() && Upper(text[j]) == 'E') {
        std::size_t k = j + 1;
        while (k < text.size() && IsBlank(text[k])) ++k;
        bool negative = false;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
        if (k < text.size() && IsDigit(text[k])) {
            while (k < text.size() && IsDigit(text[k])) {
                exponent = exponent * 10 + (text[k++] - '0');
                if (exponent > 9999) throw ScpiError(code::exponentTooLarge);
            }
            if (negative) exponent = -exponent;
            i = k;
        }
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::string_view suffix = text.substr(i);
    if (!suffix.empty()) {
        for (char c : suffix)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) throw ScpiError(code::invalidCharacterInNumber);
        exponent += SuffixPower(suffix, unit);
    }
    // The decimal text with the multiplier folded into its exponent: one
    // correctly rounded conversion.
    const std::string full = mantissa + "e" + std::to_string(exponent);
    double value = 0;
    const char* begin = full.data() + (full.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, full.data() + full.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small to be a double: told by the power of ten of
        // the first significant digit, whatever the exponent's sign says.
        if (DecimalMagnitude(mantissa, exponent) > 0) throw ScpiError(code::dataOutOfRange);
        return 0.0;
    }
    if (error != std::errc{} || end != full.data() + full.size()) throw ScpiError(code::numericDataError);
    return value;
}

}  // namespace

bool MatchesKeyword(std::string_view text, std::string_view keyword) {
    std::string shortForm, longForm;
    for (char c : keyword) {
        if ((c >= 'A' && c <= 'Z') || IsDigit(c)) shortForm += c;
        longForm += Upper(c);
    }
    return SameUpper(text, shortForm) || SameUpper(text, longForm);
}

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
    return std::lround(NumericValue(parameter, Unit::none, {0, 1, 0})) != 0;
}

std::vector<std::uint8_t> ChannelList(const Parameter& parameter) {
    if (parameter.kind != Parameter::Kind::expression) throw ScpiError(code::dataTypeError);
    std::string_view text = parameter.text;  // "(@...)"
    text.remove_prefix(1);
    text.remove_suffix(1);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    if (text.empty() || text.front() != '@') throw ScpiError(code::invalidExpression);
    text.remove_prefix(1);
    std::vector<std::uint8_t> channels;
    const auto channel = [&]() -> int {
        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
        int value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc::result_out_of_range) throw ScpiError(code::dataOutOfRange);
        if (error != std::errc{}) throw ScpiError(code::invalidExpression);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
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
        for (int c = first;; c += step) {
            channels.push_back(static_cast<std::uint8_t>(c));
            if (c == last) break;
        }
        if (text.empty()) return channels;
        if (text.front() != ',') throw ScpiError(code::invalidExpression);
        text.remove_prefix(1);
    }
}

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
