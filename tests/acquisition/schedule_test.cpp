#include "acquisition/schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

struct Tick {
    nanoseconds readyAt;  // when the previous tick was done
    nanoseconds startsAt;
    nanoseconds nextDue;  // expected afterwards
    std::uint64_t late;
    std::uint64_t skipped;
};

struct ScheduleCase {
    const char* name;
    nanoseconds interval;
    std::vector<Tick> ticks;
};

class ScheduleTest : public testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleTest, DeadlinesLateTicksAndSkippedSlots) {
    const ScheduleCase& c = GetParam();
    Schedule schedule(c.interval);
    EXPECT_EQ(schedule.nextDue(), 0ns);
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
        const Tick& t = c.ticks[i];
        schedule.take(t.readyAt, t.startsAt);
        EXPECT_EQ(schedule.nextDue(), t.nextDue) << "tick " << i;
        EXPECT_EQ(schedule.late(), t.late) << "tick " << i;
        EXPECT_EQ(schedule.skipped(), t.skipped) << "tick " << i;
    }
    EXPECT_EQ(schedule.ticks(), c.ticks.size());
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, ScheduleTest,
    testing::Values(
        // Woken a little late every time: deadlines stay on the grid.
        ScheduleCase{"on_time_with_jitter", 10ms,
                     {{0ms, 0ms, 10ms, 0, 0}, {2ms, 10ms + 150us, 20ms, 0, 0},
                      {12ms, 20ms + 90us, 30ms, 0, 0}, {25ms, 30ms, 40ms, 0, 0}}},
        // Ready 3 ms after its deadline: taken at once, one late tick, and
        // the next deadline is where it always was.
        ScheduleCase{"late_tick", 10ms,
                     {{0ms, 0ms, 10ms, 0, 0}, {13ms, 13ms, 20ms, 1, 0}, {20ms, 20ms, 30ms, 1, 0}}},
        // Ready at 57 ms for the tick due at 30: taken at once, late; the
        // slots of 40 and 50 ms are not bunched after it but counted as
        // skipped.
        ScheduleCase{"slots_passed_over", 10ms,
                     {{0ms, 0ms, 10ms, 0, 0}, {5ms, 10ms, 20ms, 0, 0}, {15ms, 20ms, 30ms, 0, 0},
                      {57ms, 57ms, 60ms, 1, 2}, {60ms, 60ms, 70ms, 1, 2}}},
        // Starting exactly on a later deadline counts that slot as skipped.
        ScheduleCase{"start_on_next_deadline", 1ms, {{2ms, 2ms, 3ms, 1, 2}}},
        // Woken past the next deadline though ready in time: late, and one
        // slot skipped.
        ScheduleCase{"woken_past_the_next_deadline", 10ms,
                     {{0ms, 0ms, 10ms, 0, 0}, {5ms, 21ms, 30ms, 1, 1}}},
        // Woken 6 ms after a 10 ms deadline: late, though no slot passed;
        // 5 ms after is still on time.
        ScheduleCase{"woken_late", 10ms,
                     {{0ms, 0ms, 10ms, 0, 0}, {5ms, 16ms, 20ms, 1, 0}, {17ms, 25ms, 30ms, 1, 0}}},
        // Back to back: nothing is ever late.
        ScheduleCase{"back_to_back", 0ns,
                     {{0ms, 0ms, 0ns, 0, 0}, {7ms, 7ms, 0ns, 0, 0}, {9ms, 9ms, 0ns, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Schedule, NoDriftOverAMillionTicks) {
    Schedule schedule(1ms + 1ns);
    for (int k = 0; k < 1'000'000; ++k) schedule.take(schedule.nextDue(), schedule.nextDue() + 20us);
    EXPECT_EQ(schedule.nextDue(), 1'000'000 * (1ms + 1ns));
    EXPECT_EQ(schedule.late(), 0u);
    EXPECT_EQ(schedule.skipped(), 0u);
}

}  // namespace
}  // namespace vantrel
