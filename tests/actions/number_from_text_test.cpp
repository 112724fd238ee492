/*
 * Reads decimal text into an extended-precision number with NumberFromText, then narrows such
 * numbers to double with RoundToDouble. One table lists texts with the exact value they must give,
 * another lists texts that must raise EConvertError. The tests after them cover how digits are
 * scaled, the sign of zero and the edge where narrowing overflows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "actions/number_text.h"
#include "card/failures.h"

namespace vantrel {
namespace {

struct Accepted {
    std::string text;
    char separator;
    long double value;
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << '"' << c.text << "\" sep '" << c.separator << "'"; }

class NumberFromTextAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(NumberFromTextAccepts, ReadsTheValue) {
    const auto& c = GetParam();
    EXPECT_EQ(NumberFromText(c.text, c.separator), c.value);
}

// Spaces around the number are skipped, an exponent mark without digits counts for nothing, and a
// lone separator reads as zero. Expected values are written as one division of whole numbers, such
// as 488 / 100000, to match a result that is rounded once.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberFromTextAccepts,
    ::testing::Values(Accepted{"0.00488", '.', 488.0L / 100000.0L},
                      Accepted{"0,00488", ',', 488.0L / 100000.0L},
                      Accepted{"-10", '.', -10.0L},
                      Accepted{"+7", '.', 7.0L},
                      Accepted{"  2e-3  ", '.', 2.0L / 1000.0L},
                      Accepted{"  2e-3  ", ',', 2.0L / 1000.0L},
                      Accepted{"1e", '.', 1.0L},
                      Accepted{"2E-", '.', 2.0L},
                      Accepted{"3e+", '.', 3.0L},
                      Accepted{".", '.', 0.0L},
                      Accepted{",", ',', 0.0L},
                      Accepted{"5.", '.', 5.0L},
                      Accepted{".5", '.', 0.5L},
                      Accepted{"-.5E1", '.', -5.0L},
                      Accepted{".e5", '.', 0.0L},
                      Accepted{"0e4999", '.', 0.0L},            // zero stays zero
                      Accepted{"1e0000000002", '.', 100.0L},    // leading zeros of an exponent
                      Accepted{"12.5e-1", '.', 1.25L},
                      Accepted{"1e-4999", '.', 0.0L},           // below the extended range
                      Accepted{"1e4932", '.', 1e4932L},
                      Accepted{"1e400", '.', 1e400L},           // extended, not double
                      Accepted{"00000000000000000000123", '.', 123.0L},
                      Accepted{"18446744073709551615", '.', 18446744073709551615.0L}));

struct Refused {
    std::string text;
    char separator;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << '"' << c.text << "\" sep '" << c.separator << "'"; }

class NumberFromTextRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(NumberFromTextRefuses, IsAConversionError) {
    const auto& c = GetParam();
    EXPECT_THROW(NumberFromText(c.text, c.separator), EConvertError);
}

// Only the given separator is accepted, and tabs are refused where spaces are not. "e5" fails
// although ".e5" above reads as zero, so a separator is enough to begin a number. The last text is
// built with its length, because a plain literal would end at the zero byte and leave the valid
// "1".
INSTANTIATE_TEST_SUITE_P(
    Table, NumberFromTextRefuses,
    ::testing::Values(Refused{"", '.'}, Refused{"   ", '.'}, Refused{"+", '.'}, Refused{"-", '.'},
                      Refused{"0.00488", ','},   // the other mark as separator
                      Refused{"0,5", '.'}, Refused{"abc", '.'}, Refused{"1 000", '.'},
                      Refused{"1.2.3", '.'}, Refused{"- 5", '.'}, Refused{"e5", '.'},
                      Refused{"E", '.'}, Refused{"\t1", '.'}, Refused{"1\t", '.'},
                      Refused{"1e5000", '.'},    // a digit left over at 500
                      Refused{"1e4999", '.'},    // beyond the extended range
                      Refused{"1e4933", '.'}, Refused{"5f", '.'}, Refused{"1e5x", '.'},
                      Refused{"0x10", '.'}, Refused{"1e--5", '.'}, Refused{"++1", '.'},
                      Refused{"é", '.'}, Refused{std::string("1\0", 2), '.'}));

TEST(NumberFromText, DigitsAccumulatedWholeThenScaledOnce) {
    // 0.1 as 1 / 10: the nearest extended value to one tenth.
    EXPECT_EQ(NumberFromText("0.1", '.'), 1.0L / 10.0L);
    // Three decimals less an exponent of 2 leave one power of ten to divide by: 123456 / 10.
    EXPECT_EQ(NumberFromText("123.456e2", '.'), 123456.0L / 10.0L);
    // A scaling power beyond the extended range still lands on the quotient.
    const std::string tiny = "1" + std::string(4930, '0') + "e-4934";
    // The digits make 10^4930 and the exponent asks for a division by 10^4934, a power that an
    // extended number cannot hold; the quotient is still 1e-4.
    EXPECT_NEAR(static_cast<double>(NumberFromText(tiny, '.')), 1e-4, 1e-18);
}

TEST(NumberFromText, NegativeZeroKeepsItsSign) {
    // The sign bit is tested because -0 and 0 compare equal.
    EXPECT_TRUE(std::signbit(NumberFromText("-0", '.')));
}

TEST(RoundToDouble, OverflowIsDetectedUnderflowIsNot) {
    EXPECT_THROW(RoundToDouble(1e400L), EOverflow);
    EXPECT_THROW(RoundToDouble(-1e309L), EOverflow);
    // The boundary: below half a unit past the largest double still rounds to it.
    EXPECT_EQ(RoundToDouble(0x1.fffffffffffff7fep+1023L), 0x1.fffffffffffffp+1023);
    // Exactly half a unit past the largest double is a tie, which rounds to the even neighbour
    // 2^1024 and so overflows.
    EXPECT_THROW(RoundToDouble(0x1.fffffffffffff8p+1023L), EOverflow);
    EXPECT_EQ(RoundToDouble(1e-400L), 0.0);
    EXPECT_EQ(RoundToDouble(1e-320L), 1e-320);  // a tiny double
    // An infinity that comes in is passed on: only a finite value that grows too large is an
    // overflow.
    EXPECT_EQ(RoundToDouble(std::numeric_limits<long double>::infinity()),
              std::numeric_limits<double>::infinity());
    // EXPECT_THROW looks only at the type, so the message needs a catch of its own.
    try {
        RoundToDouble(1e400L);
        FAIL() << "no overflow";
    } catch (const EOverflow& e) {
        EXPECT_STREQ(e.what(), "Débordement en virgule flottante");
    }
}

}  // namespace
}  // namespace vantrel
