#include "actions/number_text.h"

#include <cmath>
#include <cstdint>

#include "actions/powers_of_ten.h"
#include "card/failures.h"

namespace vantrel {
namespace {

// An exponent's digits are taken until its value reaches this bound.
constexpr int exponentDigitBound = 500;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void NotANumber() {
    throw EConvertError("Le texte n'est pas un nombre correct");
}

// value × 10^exponent with one multiplication or division; a power beyond
// the extended range is split in two so that a quotient still lands where it
// belongs.
long double ScaleByPowerOfTen(long double value, std::int64_t exponent) {
    if (value == 0.0L || exponent == 0) return value;
    if (exponent > 0) {
        if (exponent > maxExtendedPowerOfTen) return HUGE_VALL;  // value >= 1
        return value * PowerOfTen(static_cast<int>(exponent));
    }
    std::int64_t n = -exponent;
    if (n <= maxExtendedPowerOfTen) return value / PowerOfTen(static_cast<int>(n));
    value /= PowerOfTen(maxExtendedPowerOfTen);
    n -= maxExtendedPowerOfTen;
    if (n > maxExtendedPowerOfTen) return 0.0L;
    return value / PowerOfTen(static_cast<int>(n));
}

// Bounds of the 15- and 18-digit integers of the general format.
constexpr std::uint64_t tenTo14 = 100'000'000'000'000ULL;
constexpr std::uint64_t tenTo15 = 1'000'000'000'000'000ULL;
constexpr long double tenTo17 = 1e17L;
constexpr long double tenTo18 = 1e18L;

// |x| scaled by 10^(18 - e) and rounded to an integer.
long double EighteenDigits(long double ax, int e) {
    const int k = 18 - e;
    const long double scaled = k >= 0 ? ax * PowerOfTen(k) : ax / PowerOfTen(-k);
    return std::rint(scaled);  // the default mode rounds to nearest
}

}  // namespace

long double NumberFromText(std::string_view text, char decimalSeparator) {
    const char* p = text.data();
    const char* const end = p + text.size();

    while (p != end && *p == ' ') ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }

    long double value = 0.0L;
    bool body = false;
    std::int64_t fractionDigits = 0;
    for (; p != end && IsDigit(*p); ++p) {
        value = value * 10.0L + static_cast<long double>(*p - '0');
        body = true;
    }
    if (p != end && *p == decimalSeparator) {
        body = true;
        for (++p; p != end && IsDigit(*p); ++p) {
            value = value * 10.0L + static_cast<long double>(*p - '0');
            ++fractionDigits;
        }
    }
    if (!body) NotANumber();

    std::int64_t exponent = 0;
    if (p != end && (*p == 'E' || *p == 'e')) {
        ++p;
        bool negativeExponent = false;
        if (p != end && (*p == '+' || *p == '-')) {
            negativeExponent = *p == '-';
            ++p;
        }
        for (; p != end && IsDigit(*p) && exponent < exponentDigitBound; ++p) {
            exponent = exponent * 10 + (*p - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }

    while (p != end && *p == ' ') ++p;
    if (p != end) NotANumber();

    const long double result = ScaleByPowerOfTen(value, exponent - fractionDigits);
    if (std::isinf(result)) NotANumber();  // beyond the extended range
    return negative ? -result : result;
}

double RoundToDouble(long double x) {
    // The largest double plus half its last unit: from there on a finite
    // value rounds to infinity (its tie rounds away from the odd DBL_MAX).
    constexpr long double overflowBound = 0x1.fffffffffffff8p+1023L;
    if (std::isfinite(x) && std::fabs(x) >= overflowBound) throw EOverflow();
    return static_cast<double>(x);
}

std::string GeneralNumberText(double x, char decimalSeparator) {
    if (x == 0.0) return "0";
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";

    const long double ax = std::fabs(static_cast<long double>(x));
    // Decimal exponent e with 10^(e-1) <= |x| < 10^e, first estimated, then
    // settled on the rounded 18-digit integer itself.
    // |x| lies in [2^b, 2^(b+1)), so e is close to b·log10(2) + 1.
    int e = static_cast<int>(std::floor(std::ilogb(x) * 0.30102999566398120)) + 1;
    long double digits18 = EighteenDigits(ax, e);
    for (int tries = 0; tries < 4; ++tries) {
        if (digits18 >= tenTo18) ++e;
        else if (digits18 < tenTo17) --e;
        else break;
        digits18 = EighteenDigits(ax, e);
    }

    // Round to 15 digits by the 16th digit alone.
    const auto all = static_cast<std::uint64_t>(std::llrint(digits18));  // exact
    std::uint64_t top = all / 1000;
    if ((all / 100) % 10 >= 5) {
        if (++top == tenTo15) {
            top = tenTo14;
            ++e;
        }
    }
    char digits[15];
    for (int i = 14; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + top % 10);
        top /= 10;
    }
    int count = 15;
    while (count > 1 && digits[count - 1] == '0') --count;

    std::string out;
    out.reserve(24);
    if (x < 0) out += '-';
    if (e >= -3 && e <= 15) {
        if (e <= 0) {
            out += '0';
            out += decimalSeparator;
            out.append(static_cast<std::size_t>(-e), '0');
            out.append(digits, static_cast<std::size_t>(count));
        } else if (count <= e) {
            out.append(digits, static_cast<std::size_t>(count));
            out.append(static_cast<std::size_t>(e - count), '0');
        } else {
            out.append(digits, static_cast<std::size_t>(e));
            out += decimalSeparator;
            out.append(digits + e, static_cast<std::size_t>(count - e));
        }
    } else {
        out += digits[0];
        if (count > 1) {
            out += decimalSeparator;
            out.append(digits + 1, static_cast<std::size_t>(count - 1));
        }
        out += 'E';
        int exponent = e - 1;
        if (exponent < 0) {
            out += '-';
            exponent = -exponent;
        }
        char text[4];
        char* start = text + sizeof text;
        do {
            *--start = static_cast<char>('0' + exponent % 10);
            exponent /= 10;
        } while (exponent != 0);
        out.append(start, text + sizeof text);
    }
    return out;
}

}  // namespace vantrel
