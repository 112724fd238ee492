/*
 * Reads a decimal number with an optional exponent and unit into separate parts: sign, digits as
 * text, power of ten and a whole factor. Keeping the digits as text loses no precision before
 * value converts them to a double or billionths works on them in integers. Refused text is thrown
 * as EQuantityText, carrying a fault kind and a French reason. ValueWithin adds a range test on
 * top of value.
 */
#include "actions/quantity_text.h"

#include <charconv>
#include <cmath>

namespace vantrel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsInstrumentBlank(char c) { return IsBlank(c) || c == '\r'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct Suffix {
    std::string_view text;
    int powerOfTen;
    int factor;
};
// The two micro spellings look alike but are different characters, the micro sign and the Greek
// letter mu; both are accepted.
constexpr Suffix voltSuffixes[] = {{"V", 0, 1},   {"mV", -3, 1}, {"µV", -6, 1}, {"μV", -6, 1},
                                   {"uV", -6, 1}, {"nV", -9, 1}, {"kV", 3, 1}};
// A minute is no power of ten of a second, hence the separate factor of 60.
constexpr Suffix secondSuffixes[] = {{"s", 0, 1},   {"ms", -3, 1}, {"µs", -6, 1}, {"μs", -6, 1}, {"us", -6, 1},
                                     {"ns", -9, 1}, {"ks", 3, 1},  {"min", 0, 60}};

// "mHz" is millihertz, as "MV" is millivolts: no unit here is ever mega.
constexpr Suffix hertzSuffixes[] = {{"Hz", 0, 1}, {"kHz", 3, 1}, {"mHz", -3, 1}};

std::string_view UnitList(QuantityUnit unit) {
    if (unit == QuantityUnit::hertz) return "(Hz, kHz ou mHz)";
    return unit == QuantityUnit::volt ? "(V, mV ou µV)" : "(µs, ms, s ou min)";
}

[[noreturn]] void Refuse(QuantityFault fault, std::string why) { throw EQuantityText(fault, why); }

constexpr long largestExponent = 9999;

}  // namespace

// Only ASCII letters are folded; the bytes of a micro sign must match exactly.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

Quantity ReadQuantity(std::string_view text, QuantityUnit unit, bool unitRequired, QuantityBlanks blanks) {
    const bool instrument = blanks == QuantityBlanks::alsoAroundExponent;
    const auto blank = [instrument](char c) { return instrument ? IsInstrumentBlank(c) : IsBlank(c); };
    const auto skipBlanks = [&](std::size_t at) {
        while (instrument && at < text.size() && blank(text[at])) ++at;
        return at;
    };
    Quantity q;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) q.negative = text[i++] == '-';
    std::size_t mantissaDigits = 0;
    long pointShift = 0;
    const auto take = [&](bool afterPoint) {
        while (i < text.size() && IsDigit(text[i])) {
            ++mantissaDigits;
            // "0.0050" keeps the digits "50" with a shift of -4, that is 50 × 10^-4. Zeros alone
            // leave the digits empty.
            if (!(q.digits.empty() && text[i] == '0')) q.digits += text[i];
            if (afterPoint) --pointShift;
            ++i;
        }
    };
    // Digits after the point shift the exponent; leading zeros are dropped
    // from the digits but still count in the shift.
    take(false);
    if (i < text.size() && text[i] == '.') {
        ++i;
        take(true);
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    if (mantissaDigits == 0) Refuse(QuantityFault::notANumber, "n'est pas un nombre");
    long exponent = 0;
    // An instrument's "E" may stand between blanks; then only when digits
    // follow it, so that a unit after a blank is still a unit.
    const std::size_t e = skipBlanks(i);
    const auto exponentFollows = [&] {
        std::size_t k = skipBlanks(e + 1);
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        return k < text.size() && IsDigit(text[k]);
    };
    // An "E" touching the number has to be an exponent, so "5e" is refused below rather than tried
    // as a unit. On an instrument's line "5 E 3" reads as 5000.
    if (e < text.size() && (text[e] == 'e' || text[e] == 'E') && (e == i || exponentFollows())) {
        std::size_t k = skipBlanks(e + 1);
        bool negative = false;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
        if (k == text.size() || !IsDigit(text[k])) Refuse(QuantityFault::notANumber, "n'est pas un nombre");
        while (k < text.size() && IsDigit(text[k])) {
            exponent = exponent * 10 + (text[k++] - '0');
            // Tested at each digit, so a long run of digits cannot overflow the exponent.
            if (exponent > largestExponent)
                Refuse(QuantityFault::exponentTooLarge, "a un exposant trop grand (au plus 9999)");
        }
        if (negative) exponent = -exponent;
        i = k;
    }
    std::size_t unitStart = i;
    while (unitStart < text.size() && blank(text[unitStart])) ++unitStart;
    std::string_view suffix = text.substr(unitStart);
    while (instrument && !suffix.empty() && blank(suffix.back())) suffix.remove_suffix(1);
    if (suffix.empty()) {
        // Blanks must lead to a unit: "1 " is not a number, but on an
        // instrument's line it is.
        if (unitStart != i && !instrument) Refuse(QuantityFault::notANumber, "n'est pas un nombre");
        if (unitRequired && unit != QuantityUnit::none)
            Refuse(QuantityFault::unitMissing, "sans unité " + std::string(UnitList(unit)));
    } else {
        if (unit == QuantityUnit::none) {
            // Letters alone look like a unit, so "5V" is reported as a unit not allowed, while
            // "5,2" is simply not a number.
            for (char c : suffix)
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                    Refuse(QuantityFault::notANumber, "n'est pas un nombre");
            Refuse(QuantityFault::unitNotAllowed, "n'attend pas d'unité");
        }
        const Suffix* found = nullptr;
        // Generic because the tables differ in length. Entries within a table differ by more than
        // case, so at most one matches.
        const auto search = [&](const auto& table) {
            for (const Suffix& s : table)
                if (SameLetters(suffix, s.text)) found = &s;
        };
        if (unit == QuantityUnit::volt) search(voltSuffixes);
        else if (unit == QuantityUnit::hertz) search(hertzSuffixes);
        else search(secondSuffixes);
        if (!found) {
            // Bytes from 0x80 up belong to non-ASCII UTF-8 characters and count as letters here:
            // "5 kΩ" has an unknown unit, "5 k2" is not a number.
            for (char c : suffix)
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80))
                    Refuse(QuantityFault::notANumber, "n'est pas un nombre");
            Refuse(QuantityFault::unitUnknown, "a une unité inconnue " + std::string(UnitList(unit)));
        }
        exponent += found->powerOfTen;
        q.factor = found->factor;
    }
    // "12.5 mV" has digits "125", -3 from the unit and -1 from the point: 125 × 10^-4.
    q.exponent = exponent + pointShift;
    return q;
}

double Quantity::value() const {
    // Zero has no digits to convert, so it is answered apart, with its sign kept.
    if (zero()) return negative ? -0.0 : 0.0;
    const std::string text = digits + "e" + std::to_string(exponent);
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars leaves v unchanged on a range error, for too large and too small alike. 1e400
    // gives 1 + 400 > 0 and so infinity; 1e-400 gives 0.
    if (error == std::errc::result_out_of_range) {
        // Past the range: the digits' own magnitude says which end.
        v = exponent + static_cast<long>(digits.size()) > 0 ? HUGE_VAL : 0.0;
    }
    v *= factor;
    return negative ? -v : v;
}

std::optional<std::int64_t> Quantity::billionths() const {
    if (zero()) return 0;
    // "1.5 ms" has digits "15" and exponent -4, so shift is 5 and whole is 7: the integer part
    // becomes 1500000.
    const long shift = exponent + 9;  // value in billionths = digits × 10^shift × factor
    const long whole = static_cast<long>(digits.size()) + shift;  // digits before the point
    if (whole > 19) return std::nullopt;
    std::uint64_t integer = 0, part = 0, scale = 1;  // 19 digits fit
    for (long d = 0; d < whole; ++d)
        integer = integer * 10 + (d < static_cast<long>(digits.size()) ? digits[d] - '0' : 0);
    // Twelve digits past the point are far below one billionth, even of minutes.
    for (long p = 0; p < 12; ++p) {
        // A negative `whole` means zeros between the point and the first digit; those positions
        // read as 0.
        const long at = whole + p;
        part = part * 10 + (at >= 0 && at < static_cast<long>(digits.size()) ? digits[at] - '0' : 0);
        scale *= 10;
    }
    const std::uint64_t largest = INT64_MAX;
    // The fraction is multiplied by the factor before rounding, since half a billionth of a minute
    // is 30 billionths of a second. Halves round up on the magnitude, thus away from zero once the
    // sign is applied.
    const std::uint64_t rounded = (2 * part * static_cast<std::uint64_t>(factor) + scale) / (2 * scale);
    // Dividing the limit avoids overflowing the product under test. The magnitude stays within
    // INT64_MAX, so negating it cannot overflow.
    if (integer > (largest - rounded) / static_cast<std::uint64_t>(factor)) return std::nullopt;
    const auto result = static_cast<std::int64_t>(integer * static_cast<std::uint64_t>(factor) + rounded);
    return negative ? -result : result;
}

double ValueWithin(const Quantity& quantity, double lowest, double highest, std::string_view bounds) {
    const double v = quantity.value();
    // Both bounds are inclusive, and the negated form would refuse NaN as well. `bounds` is only
    // the text shown in the message.
    if (!(v >= lowest && v <= highest)) Refuse(QuantityFault::outOfRange, "hors de " + std::string(bounds));
    return v;
}

}  // namespace vantrel
