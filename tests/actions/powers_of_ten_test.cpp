#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "actions/powers_of_ten.h"

namespace vantrel {
namespace {

// Every power against the C library's own reading of "1e<n>", which rounds
// the exact decimal to the nearest extended value (ties to even): the table
// written at build time must agree to the last bit, over the whole range.
TEST(PowerOfTen, EveryPowerIsTheNearestExtendedValue) {
    int mismatches = 0;
    for (int n = 0; n <= maxExtendedPowerOfTen; ++n) {
        const std::string text = "1e" + std::to_string(n);
        const long double nearest = std::strtold(text.c_str(), nullptr);
        if (PowerOfTen(n) != nearest && ++mismatches <= 5) {
            ADD_FAILURE() << "10^" << n << ": " << std::hexfloat << PowerOfTen(n) << " instead of "
                          << nearest;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(PowerOfTen, EndsAtTheLargestFiniteExtendedPower) {
    EXPECT_EQ(PowerOfTen(0), 1.0L);
    EXPECT_EQ(PowerOfTen(27), 1e27L);  // the last exact one
    EXPECT_EQ(PowerOfTen(maxExtendedPowerOfTen), 1e4932L);
    EXPECT_EQ(std::strtold("1e4933", nullptr), HUGE_VALL);
}

}  // namespace
}  // namespace vantrel
