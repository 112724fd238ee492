// Access sequences of the three converter operations, on a recording fake.
#include <gtest/gtest.h>

#include <chrono>

#include "card/converter.h"
#include "card/failures.h"
#include "card/ports.h"
#include "card/registers.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

using test::Access;

class ConverterTest : public ::testing::Test {
protected:
    test::RecordingPorts card;
    ScopedPortBackend use{card};
};

TEST_F(ConverterTest, SendToSA1WritesTheWordThenEndsTheSend) {
    SendOutput(1, 0x0FFF);
    EXPECT_EQ(card.accesses, (std::vector<Access>{{'W', 16, 0x250, 0x0FFF}, {'W', 8, 0x251, 0}}));
}

TEST_F(ConverterTest, AnyOtherChannelSendsToSA2Unmasked) {
    SendOutput(2, 0);
    SendOutput(0, 0xFFFF);
    EXPECT_EQ(card.accesses, (std::vector<Access>{{'W', 16, 0x252, 0},
                                                  {'W', 8, 0x251, 0},
                                                  {'W', 16, 0x252, 0xFFFF},
                                                  {'W', 8, 0x251, 0}}));
}

TEST_F(ConverterTest, ResetIsOneWordReadOfTheResetRegister) {
    ResetOutputs();
    EXPECT_EQ(card.accesses, (std::vector<Access>{{'R', 16, 0x252, 0}}));
}

TEST_F(ConverterTest, AcquireWritesChannelRangeStartThenPollsOnlyBitZero) {
    card.byteAnswers = {0x01, 0x01, 0xFE};
    card.wordAnswers = {0xFFFF};
    EXPECT_EQ(AcquireInput(7, 4), 0xFFFF);  // all 16 bits, unmasked
    EXPECT_EQ(card.accesses, (std::vector<Access>{{'W', 8, 0x253, 7},
                                                  {'W', 8, 0x254, 4},
                                                  {'W', 16, 0x256, 0},
                                                  {'R', 8, 0x255, 0x01},
                                                  {'R', 8, 0x255, 0x01},
                                                  {'R', 8, 0x255, 0xFE},
                                                  {'R', 16, 0x256, 0xFFFF}}));
}

TEST_F(ConverterTest, ReadyStatusAtOnceGivesOneStatusRead) {
    card.wordAnswers = {2048};
    EXPECT_EQ(AcquireInput(0, 0), 2048);
    ASSERT_EQ(card.accesses.size(), 5u);
    EXPECT_EQ(card.accesses[3], (Access{'R', 8, 0x255, 0}));
}

TEST_F(ConverterTest, BusyStatusTimesOutAfterTheBoundNamingTheStatus) {
    card.steadyByte = 0xFF;
    const auto start = std::chrono::steady_clock::now();
    try {
        AcquireInput(0, 0);
        FAIL() << "no time-out";
    } catch (const ECardTimeout& e) {
        EXPECT_STREQ(e.what(), "La carte ne répond pas : conversion inachevée (état 0xff)");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, conversionTimeout);
    // No result read after a time-out.
    EXPECT_EQ(card.accesses.back(), (Access{'R', 8, 0x255, 0xFF}));
}

TEST(PortsTest, NoBackendChosenRefusesEveryAccess) {
    EXPECT_THROW(PortReadWord(portReset), EPrivilege);
    EXPECT_THROW(PortWriteByte(portSendEnd, 0), EPrivilege);
    try {
        PortReadByte(portStatus);
    } catch (const EPrivilege& e) {
        EXPECT_STREQ(e.what(), "Instruction privilégiée");
    }
}

}  // namespace
}  // namespace vantrel
