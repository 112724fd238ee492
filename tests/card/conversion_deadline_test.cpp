// The end of the wait for a conversion, with a clock that jumps past the
// deadline between a busy status read and the look at the clock, as it does
// for a process held off the processor at that moment.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "card/conversion_clock.h"
#include "card/converter.h"
#include "card/failures.h"
#include "card/ports.h"
#include "support/recording_ports.h"

namespace vantrel {
namespace {

using test::Access;
using Clock = std::chrono::steady_clock;

// The start of the wait reads the clock at 0; every later reading is an
// hour on.
int clockReadings = 0;
Clock::time_point JumpingClock() {
    return Clock::time_point{} + std::chrono::hours(clockReadings++ == 0 ? 0 : 1);
}

class ConversionDeadlineTest : public ::testing::Test {
protected:
    ConversionDeadlineTest() { clockReadings = 0; }
    ~ConversionDeadlineTest() override { UseConversionClock(previous); }

    test::RecordingPorts card;
    ScopedPortBackend use{card};
    ConversionClock previous = UseConversionClock(&JumpingClock);

    std::vector<Access> statusReads() const {
        std::vector<Access> reads;
        for (const Access& access : card.accesses) {
            if (access.port == 0x255) reads.push_back(access);
        }
        return reads;
    }
};

TEST_F(ConversionDeadlineTest, CardThatEndedWhileTheClockJumpedGivesItsResult) {
    card.byteAnswers = {0x01, 0x00};
    card.wordAnswers = {1234};
    EXPECT_EQ(AcquireInput(3, 1), 1234);
    EXPECT_EQ(statusReads(), (std::vector<Access>{{'R', 8, 0x255, 0x01}, {'R', 8, 0x255, 0x00}}));
    EXPECT_EQ(card.accesses.back(), (Access{'R', 16, 0x256, 1234}));
}

TEST_F(ConversionDeadlineTest, CardStillBusyAtTheLastLookTimesOut) {
    card.steadyByte = 0x81;
    try {
        AcquireInput(0, 0);
        FAIL() << "no time-out";
    } catch (const ECardTimeout& e) {
        EXPECT_STREQ(e.what(), "La carte ne répond pas : conversion inachevée (état 0x81)");
    }
    // The busy read, then the one last look past the deadline; no result read.
    EXPECT_EQ(statusReads().size(), 2u);
    EXPECT_EQ(card.accesses.back(), (Access{'R', 8, 0x255, 0x81}));
}

}  // namespace
}  // namespace vantrel
