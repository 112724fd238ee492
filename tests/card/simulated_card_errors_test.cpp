// The simulated card's errors: ideal unless set, then applied to each
// input's range and each output, with a noise that its seed repeats.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "card/converter.h"
#include "card/ports.h"
#include "card/scale.h"
#include "card/simulated_card.h"

namespace vantrel {
namespace {

class SimulatedCardErrorsTest : public ::testing::Test {
protected:
    double now = 0.0;
    SimulatedCard card{CardFault::none, [this] { return now; }};
    ScopedPortBackend use{card};
};

// Every figure of the ideal card: the fixed inputs read their nominal count
// on every range, and each output code its nominal volts.
TEST_F(SimulatedCardErrorsTest, ADefaultCardIsIdeal) {
    EXPECT_TRUE(card.imperfections().ideal());
    for (std::uint8_t range = 0; range < rangeCount; ++range)
        for (std::uint8_t channel : {2, 3, 4, 7}) {
            const std::uint16_t expected = CountOfVolts(card.inputVolts(channel), range);
            EXPECT_EQ(AcquireInput(channel, range), expected) << "EA" << int(channel) << ", calibre " << int(range);
        }
    for (std::uint16_t code : {0x000, 0x123, 0x800, 0xFFF}) {
        SendOutput(1, code);
        EXPECT_EQ(card.outputVolts(1), OutputCodeVolts(code)) << code;
    }
}

TEST_F(SimulatedCardErrorsTest, GainAndOffsetMoveTheCountsOfTheirRangeOnly) {
    SimulatedImperfections errors;
    errors.inputs[2][0] = {0.01, 3.0, 0.0};    // EA2 (+5 V) on ±10 V: 3072 + 10.24 + 3
    errors.inputs[4][1] = {-0.002, -1.4, 0.0};  // EA4 (−2.5 V) on ±5 V: 1024 + 2.048 − 1.4
    card.setImperfections(errors);
    EXPECT_EQ(AcquireInput(2, 0), 3085);
    EXPECT_EQ(AcquireInput(4, 1), 1025);
    EXPECT_EQ(AcquireInput(2, 1), CountOfVolts(5.0, 1));  // another range stays true
    EXPECT_EQ(AcquireInput(3, 0), 2048);                  // another input too
}

TEST_F(SimulatedCardErrorsTest, OutputsTakeTheirGainAndOffset) {
    SimulatedImperfections errors;
    errors.outputs[1] = {0.001, 2.0, 0.0};
    card.setImperfections(errors);
    SendOutput(2, 0xC00);  // 5 V nominal
    EXPECT_NEAR(card.outputVolts(2), 5.0 * 1.001 + 2.0 * 20.0 / 4096.0, 1e-12);
    SendOutput(1, 0xC00);
    EXPECT_EQ(card.outputVolts(1), 5.0);
}

std::vector<std::uint16_t> Counts(SimulatedCard& card, std::uint32_t seed, double noise) {
    SimulatedImperfections errors;
    errors.seed = seed;
    errors.inputs[3][0].noise = noise;
    card.setImperfections(errors);
    std::vector<std::uint16_t> counts;
    for (int i = 0; i < 400; ++i) counts.push_back(AcquireInput(3, 0));
    return counts;
}

TEST_F(SimulatedCardErrorsTest, NoiseIsSpreadAsSetAndRepeatsWithItsSeed) {
    SimulatedCard again{CardFault::none, [this] { return now; }};
    const auto first = Counts(card, 7, 2.0);
    std::vector<std::uint16_t> repeated, other;
    {
        ScopedPortBackend useAgain{again};
        repeated = Counts(again, 7, 2.0);
    }
    SimulatedCard third{CardFault::none, [this] { return now; }};
    {
        ScopedPortBackend useThird{third};
        other = Counts(third, 8, 2.0);
    }
    EXPECT_EQ(first, repeated);
    EXPECT_NE(first, other);
    double sum = 0.0, squares = 0.0;
    for (std::uint16_t n : first) {
        sum += n;
        squares += double(n) * n;
    }
    const double mean = sum / first.size();
    const double deviation = std::sqrt(squares / first.size() - mean * mean);
    EXPECT_NEAR(mean, 2048.0, 0.5);
    EXPECT_NEAR(deviation, 2.0, 0.4);  // 2 codes, and the rounding's 0.29 beside them
}

TEST(SimulatedImperfections, DrawnErrorsStayWithinTheirBoundsAndFollowTheSeed) {
    const auto a = SimulatedImperfections::Drawn(42);
    EXPECT_EQ(a, SimulatedImperfections::Drawn(42));
    EXPECT_NE(a, SimulatedImperfections::Drawn(43));
    EXPECT_FALSE(a.ideal());
    for (const auto& ranges : a.inputs)
        for (const auto& channel : ranges) {
            EXPECT_LE(std::abs(channel.gain), 0.005);
            EXPECT_LE(std::abs(channel.offset), 4.0);
        }
}

// Values from a spoilt shared file are held within the limits.
TEST_F(SimulatedCardErrorsTest, ErrorsBeyondTheLimitsAreClamped) {
    SimulatedImperfections errors;
    errors.inputs[3][0].offset = 1e9;
    card.setImperfections(errors);
    EXPECT_EQ(AcquireInput(3, 0), 2048 + 100);
}

}  // namespace
}  // namespace vantrel
