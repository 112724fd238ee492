// The recorder's run without a window: its steps on the simulated card,
// the time moved by the test.
#include <gtest/gtest.h>

#include "card/failures.h"
#include "card/ports.h"
#include "card/registers.h"
#include "card/simulated_card.h"
#include "manual_tick_clock.h"
#include "scope/recorder_session.h"

namespace vantrel::scope {
namespace {

using namespace std::chrono_literals;

// The simulated card, refusing every access once it has served a number of
// conversions.
class FailingCard final : public PortBackend {
public:
    explicit FailingCard(int conversions) : left_(conversions) {}
    void writeByte(Port port, std::uint8_t value) override { check(), card_.writeByte(port, value); }
    std::uint8_t readByte(Port port) override { return check(), card_.readByte(port); }
    void writeWord(Port port, std::uint16_t value) override {
        if (port == portStart) --left_;
        check();
        card_.writeWord(port, value);
    }
    std::uint16_t readWord(Port port) override { return check(), card_.readWord(port); }

private:
    void check() const {
        if (left_ < 0) throw EPrivilege();
    }
    SimulatedCard card_;
    int left_;
};

// Takes until the session holds `count` samples, or five seconds have passed.
bool TakeUntilHeld(RecorderSession& session, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        session.take();
        if (session.held() && session.held()->held() >= count) return true;
    }
    return false;
}

class RecorderSessionTest : public testing::Test {
protected:
    test::ManualTickClock clock_;
    SimulatedCard card_;
    void SetUp() override { UsePortBackend(card_); }
    // Lets the worker of a run started after `sleeps` sleeps of the clock
    // take `count` ticks, 10 ms apart.
    void ticks(int sleeps, int count) {
        ASSERT_TRUE(clock_.waitForSleeps(sleeps + 1));
        for (int i = 1; i < count; ++i) ASSERT_TRUE(clock_.step(10ms));
    }
};

TEST_F(RecorderSessionTest, StartPauseGoOnAndClear) {
    RecorderSession session(clock_);
    EXPECT_EQ(session.held(), nullptr);
    EXPECT_TRUE(session.start({{3, 0}}, 10ms));  // a new recording
    EXPECT_TRUE(session.running());
    ticks(0, 3);
    ASSERT_TRUE(TakeUntilHeld(session, 3));
    EXPECT_TRUE(session.unexported());
    session.pause();
    EXPECT_FALSE(session.running());
    EXPECT_EQ(session.held()->held(), 3u);

    clock_.advance(1s);
    // Goes on with the recording held, whatever it is asked.
    const int sleeps = clock_.sleeps();
    EXPECT_FALSE(session.start({{5, 0}, {6, 0}}, 1s));
    ticks(sleeps, 2);
    ASSERT_TRUE(TakeUntilHeld(session, 5));
    session.pause();
    const Recording& held = *session.held();
    ASSERT_EQ(held.inputs().size(), 1u);
    EXPECT_EQ(held.interval(), 10ms);
    EXPECT_EQ(held.runStarts(), (std::vector<std::int64_t>{1'020'000'000}));
    EXPECT_EQ(session.progress().ticks, 2u);  // of the current run

    session.exported();
    EXPECT_FALSE(session.unexported());
    session.clear();
    EXPECT_EQ(session.held(), nullptr);
    EXPECT_EQ(session.progress().ticks, 0u);
    EXPECT_EQ(session.late() + session.skipped(), 0u);
}

TEST_F(RecorderSessionTest, ARunThatStopsByItselfEndsWithTheCardsWordAndKeepsItsSamples) {
    FailingCard card(4);
    UsePortBackend(card);
    clock_.setFreeRunning(true);
    RecorderSession session(clock_);
    ASSERT_TRUE(session.start({{1, 0}}, 10ms));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    RecorderSession::Taken taken = RecorderSession::Taken::nothing;
    while (taken != RecorderSession::Taken::ended && std::chrono::steady_clock::now() < deadline)
        taken = session.take();
    ASSERT_EQ(taken, RecorderSession::Taken::ended) << "still running after 5 s";
    EXPECT_FALSE(session.running());
    ASSERT_TRUE(session.progress().failure.has_value());
    EXPECT_EQ(*session.progress().failure, EPrivilege().what());
    EXPECT_EQ(session.held()->held(), 4u);
    EXPECT_TRUE(session.unexported());
    // Nothing more comes; a clear drops it all.
    EXPECT_EQ(session.take(), RecorderSession::Taken::nothing);
    session.clear();
    EXPECT_EQ(session.held(), nullptr);
}

}  // namespace
}  // namespace vantrel::scope
