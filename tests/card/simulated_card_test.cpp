#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "card/converter.h"
#include "card/failures.h"
#include "card/ports.h"
#include "card/registers.h"
#include "card/simulated_card.h"

namespace vantrel {
namespace {

class SimulatedCardTest : public ::testing::Test {
protected:
    double now = 0.0;
    SimulatedCard card{CardFault::none, [this] { return now; }};
    ScopedPortBackend use{card};
};

TEST_F(SimulatedCardTest, LoopbackReadsBackWhatWasSent) {
    SendOutput(1, 0x0FFF);
    SendOutput(2, 0x0000);
    EXPECT_EQ(AcquireInput(0, 0), 4095);
    EXPECT_EQ(AcquireInput(1, 0), 0);
    SendOutput(1, 0x0800);
    EXPECT_EQ(AcquireInput(0, 0), 2048);
}

TEST_F(SimulatedCardTest, WordReachesTheOutputOnlyWithTheSendEnd) {
    PortWriteWord(portSA1, 0x0C00);
    EXPECT_DOUBLE_EQ(card.outputVolts(1), 0.0);
    PortWriteByte(portSendEnd, 0);
    EXPECT_DOUBLE_EQ(card.outputVolts(1), 5.0);
    EXPECT_DOUBLE_EQ(card.outputVolts(2), 0.0);
}

TEST_F(SimulatedCardTest, OnlyTheLowTwelveBitsReachTheDac) {
    SendOutput(2, 0xF400);  // low bits 0x400
    EXPECT_DOUBLE_EQ(card.outputVolts(2), -5.0);
}

TEST_F(SimulatedCardTest, ResetReadBringsBothOutputsToZeroVolts) {
    SendOutput(1, 0x0FFF);
    SendOutput(2, 0x0000);
    ResetOutputs();
    EXPECT_DOUBLE_EQ(card.outputVolts(1), 0.0);
    EXPECT_DOUBLE_EQ(card.outputVolts(2), 0.0);
    PortWriteByte(portSendEnd, 0);  // nothing left latched
    EXPECT_DOUBLE_EQ(card.outputVolts(1), 0.0);
}

TEST_F(SimulatedCardTest, ConversionKeepsStatusBusyForThreeReads) {
    PortWriteByte(portChannel, 2);
    PortWriteByte(portRange, 0);
    PortWriteWord(portStart, 0);
    EXPECT_EQ(PortReadByte(portStatus), 1);
    EXPECT_EQ(PortReadByte(portStatus), 1);
    EXPECT_EQ(PortReadByte(portStatus), 1);
    EXPECT_EQ(PortReadByte(portStatus), 0);
    EXPECT_EQ(PortReadWord(portResult), 3072);  // +5 V on ±10 V
}

TEST_F(SimulatedCardTest, ACallerHeldUpPastAMillisecondFindsTheConversionOver) {
    PortWriteByte(portChannel, 2);
    PortWriteByte(portRange, 0);
    PortWriteWord(portStart, 0);
    EXPECT_EQ(PortReadByte(portStatus), 1);
    now += 0.0009;
    EXPECT_EQ(PortReadByte(portStatus), 1);
    now += 0.0001;
    EXPECT_EQ(PortReadByte(portStatus), 0);
    EXPECT_EQ(PortReadWord(portResult), 3072);
}

struct InputCase {
    std::uint8_t channel;
    std::uint8_t range;
    double seconds;
    std::uint16_t count;
};

class SimulatedInputs : public SimulatedCardTest,
                        public ::testing::WithParamInterface<InputCase> {};

TEST_P(SimulatedInputs, CountOfEachInputAndRange) {
    const auto& c = GetParam();
    now = c.seconds;
    EXPECT_EQ(AcquireInput(c.channel, c.range), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimulatedInputs,
    ::testing::Values(InputCase{2, 0, 0, 3072},    // +5 V, ±10 V
                      InputCase{2, 1, 0, 4095},    // +5 V is the top of ±5 V: clamped
                      InputCase{2, 4, 0, 4095},    // clamped on ±1 V
                      InputCase{3, 2, 0, 2048},    // 0 V
                      InputCase{4, 2, 0, 0},       // −2.5 V on ±2.5 V
                      InputCase{4, 0, 0, 1536},    // −2.5 V on ±10 V
                      InputCase{4, 3, 0, 0},       // below ±1.25 V: clamped
                      InputCase{5, 0, 0.5, 3686},  // sine at its peak: +8 V
                      InputCase{5, 0, 1.5, 410},   // −8 V
                      InputCase{6, 0, 0, 0},       // ramp start: −10 V
                      InputCase{6, 0, 12.5, 1024},  // 2.5 s into a period: −5 V
                      InputCase{2, 9, 0, 3072}));  // unknown range reads as ±10 V

// EA7 is 1 V with ±4 mV of noise: the count moves from one conversion to
// the next, always within 7 counts (4 mV) of 1 V, and a new card gives the
// same run again.
TEST_F(SimulatedCardTest, NoisyInputMovesAroundOneVolt) {
    std::set<int> counts;
    std::vector<int> run;
    for (int i = 0; i < 50; ++i) {
        const int n = AcquireInput(7, 3);  // ±1.25 V: 1 V is count 3686
        EXPECT_NEAR(n, 3686, 7);
        counts.insert(n);
        run.push_back(n);
    }
    EXPECT_GE(counts.size(), 5u);
    EXPECT_LT(*counts.begin(), 3686);
    EXPECT_GT(*counts.rbegin(), 3686);
    for (int i = 0; i < 50; ++i) EXPECT_GE(AcquireInput(7, 4), 4080);  // ±1 V: the top, clamped

    SimulatedCard again(CardFault::none, [] { return 0.0; });
    ScopedPortBackend useAgain(again);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(AcquireInput(7, 3), run[i]);
}

TEST_F(SimulatedCardTest, AccessOutsideTheTableIsRejected) {
    EXPECT_THROW(PortReadWord(portSA1), ECardMisuse);        // write-only role
    EXPECT_THROW(PortReadByte(portChannel), ECardMisuse);    // write-only role
    EXPECT_THROW(PortWriteByte(portStatus, 0), ECardMisuse); // read-only role
    EXPECT_THROW(PortWriteByte(portSA1, 0), ECardMisuse);    // wrong width
    EXPECT_THROW(PortReadByte(0x257), ECardMisuse);          // outside the window
    try {
        PortWriteWord(0x24F, 1);
        FAIL();
    } catch (const ECardMisuse& e) {
        EXPECT_STREQ(e.what(), "Accès hors de la table de la carte : écriture 16 bits au port 0x24f");
    }
}

TEST(SimulatedCardFaults, NoCardAnswersAllOnesAndNeverEndsAConversion) {
    SimulatedCard card(CardFault::noCard);
    ScopedPortBackend use(card);
    EXPECT_EQ(PortReadWord(portReset), 0xFFFF);
    EXPECT_EQ(PortReadByte(portStatus), 0xFF);
    SendOutput(1, 0x123);  // writes go nowhere
    SendOutput(2, 0xFFF);
    EXPECT_DOUBLE_EQ(card.outputVolts(1), 0.0);
    EXPECT_DOUBLE_EQ(card.outputVolts(2), 0.0);
    EXPECT_THROW(AcquireInput(0, 0), ENoCard);
}

TEST(SimulatedCardFaults, RefusedThrowsPrivilegeOnEveryAccess) {
    SimulatedCard card(CardFault::refused);
    ScopedPortBackend use(card);
    EXPECT_THROW(SendOutput(1, 0), EPrivilege);
    EXPECT_THROW(ResetOutputs(), EPrivilege);
    EXPECT_THROW(AcquireInput(0, 0), EPrivilege);
    EXPECT_THROW(PortReadByte(0x300), EPrivilege);
}

}  // namespace
}  // namespace vantrel
