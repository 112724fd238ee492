/*
 * Turns doubles into short decimal text with at most 15 significant digits and a chosen decimal
 * mark. A table fixes the exact text of edge values, and a last test reads texts back with
 * NumberFromText to show that 15 digits survive the trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "actions/number_text.h"

namespace vantrel {
namespace {

struct Formatted {
    double value;
    std::string text;
};

// Found by GoogleTest through the argument's namespace; a failing row is then shown by its text
// instead of its raw bytes.
void PrintTo(const Formatted& c, std::ostream* os) { *os << c.text; }

class GeneralNumberTextCases : public ::testing::TestWithParam<Formatted> {};

TEST_P(GeneralNumberTextCases, WithFullStop) {
    EXPECT_EQ(GeneralNumberText(GetParam().value, '.'), GetParam().text);
}

// Plain notation runs from 0.0001 to below 1e15, an exponent is used outside that, and negative
// zero loses its sign. Rounding comes before this choice: 9.9999999999999995e-5 rounds up to
// 0.0001 and so is written plainly.
INSTANTIATE_TEST_SUITE_P(
    Table, GeneralNumberTextCases,
    ::testing::Values(Formatted{0.0, "0"}, Formatted{-0.0, "0"}, Formatted{1.0, "1"},
                      Formatted{-10.0, "-10"}, Formatted{0.5, "0.5"}, Formatted{1.25, "1.25"},
                      Formatted{0.0001, "0.0001"}, Formatted{0.00001, "1E-5"},
                      Formatted{-0.00012, "-0.00012"}, Formatted{1e15, "1E15"},
                      Formatted{1e15 - 1, "999999999999999"}, Formatted{1.25e20, "1.25E20"},
                      Formatted{1e15 + 5, "1.00000000000001E15"},  // 16th digit 5 rounds up
                      Formatted{123456789012345.6, "123456789012346"},
                      Formatted{100.0, "100"}, Formatted{120.5, "120.5"},
                      Formatted{0.1, "0.1"}, Formatted{1.0 / 3.0, "0.333333333333333"},
                      Formatted{2.0 / 3.0, "0.666666666666667"},
                      Formatted{0.999999999999999944, "1"},  // a carry through all 15 digits
                      Formatted{9.9999999999999995e-5, "0.0001"},
                      Formatted{1e-5 * 9.99999999999999, "9.99999999999999E-5"},
                      Formatted{1.7976931348623157e308, "1.79769313486232E308"},
                      Formatted{5e-324, "4.94065645841247E-324"},
                      Formatted{-2.5e-10, "-2.5E-10"}, Formatted{1e100, "1E100"}));

TEST(GeneralNumberText, UsesTheGivenSeparator) {
    EXPECT_EQ(GeneralNumberText(9.9836, ','), "9,9836");
    EXPECT_EQ(GeneralNumberText(-1.5e-7, ','), "-1,5E-7");
    EXPECT_EQ(GeneralNumberText(0.001, ','), "0,001");
}

TEST(GeneralNumberText, RoundTripsThroughNumberFromText) {
    for (double x : {1.0 / 7.0, -123.456, 6.02214076e23, 1.602176634e-19, 0.00488, 4095.0 * 0.00488}) {
        const std::string text = GeneralNumberText(x, '.');
        const double back = static_cast<double>(NumberFromText(text, '.'));
        EXPECT_EQ(GeneralNumberText(back, '.'), text);
        // Fifteen digits need not give back the same double, so the value is compared within a
        // relative 1e-14. The absolute value keeps the tolerance positive for -123.456.
        EXPECT_NEAR(back, x, std::fabs(x) * 1e-14);
    }
}

}  // namespace
}  // namespace vantrel
