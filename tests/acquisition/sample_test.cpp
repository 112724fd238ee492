/*
 * Converts raw converter counts and output codes to volts and compares the results exactly. Exact
 * equality works because the expected steps are binary fractions: range 0 spans 20 V over 4096
 * counts, so 3072 gives 3072 * 20 / 4096 - 10 = 5.
 */
#include "acquisition/sample.h"

#include <gtest/gtest.h>

#include "actions/number_text.h"
#include "card/failures.h"

namespace vantrel {
namespace {

struct VoltsCase {
    std::uint16_t n;
    std::uint8_t range;
    double volts;
};

class RangeVoltsTest : public testing::TestWithParam<VoltsCase> {};

TEST_P(RangeVoltsTest, IsExact) {
    EXPECT_EQ(RangeVolts(GetParam().n, GetParam().range), GetParam().volts);
}

// Top counts stop one step below full scale: 4095 on range 4 gives 1 - 2/4096. The count is not
// cut to 12 bits, so 65535 goes on along the same line to 30.99951171875.
INSTANTIATE_TEST_SUITE_P(Counts, RangeVoltsTest,
                         testing::Values(VoltsCase{0, 0, -10.0}, VoltsCase{3072, 0, 5.0},
                                         VoltsCase{4095, 0, 9.9951171875},
                                         VoltsCase{2048, 1, 0.0},
                                         VoltsCase{1, 2, -2.498779296875},
                                         VoltsCase{4095, 3, 1.2493896484375},
                                         VoltsCase{4095, 4, 0.99951171875},
                                         VoltsCase{65535, 4, 30.99951171875}));

TEST(OutputCodeVolts, OfACode) {
    EXPECT_EQ(OutputCodeVolts(0), -10.0);
    EXPECT_EQ(OutputCodeVolts(2048), 0.0);
    EXPECT_EQ(OutputCodeVolts(4095), 9.9951171875);
}

TEST(RangeIndexOfFullScale, KnowsTheFiveRanges) {
    EXPECT_EQ(RangeIndexOfFullScale(10.0), 0);
    EXPECT_EQ(RangeIndexOfFullScale(1.25), 3);
    EXPECT_EQ(RangeIndexOfFullScale(1.0), 4);
    EXPECT_EQ(RangeIndexOfFullScale(2.0), std::nullopt);
}

// 4095 * 0.00488 - 10 is 9.9836. With both coefficients at 1e308 the sum passes the largest
// double, about 1.8e308, and must throw instead of giving infinity.
TEST(SampleVolts, CoefficientsOverflowAsInThePanel) {
    EXPECT_EQ(GeneralNumberText(SampleVolts(4095, 0, Coefficients{0.00488, -10.0}), '.'), "9.9836");
    EXPECT_THROW(SampleVolts(2, 0, Coefficients{1e308, 1e308}), EOverflow);
}

}  // namespace
}  // namespace vantrel
