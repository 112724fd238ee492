/*
 * Checks acquisition runs on a simulated card and a clock moved by hand, so that every time and
 * count is exact. Each test fills a plan, runs it into a sink that keeps the samples, then
 * compares these and the summary with values worked out beforehand. The sink's hook acts in the
 * middle of a run, to make a sample cost time or to request a stop.
 */
#include "acquisition/acquisition.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "actions/number_text.h"
#include "card/converter.h"
#include "card/failures.h"
#include "card/ports.h"
#include "card/simulated_card.h"
#include "fake_tick_clock.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// The sample is stored before the hook runs, so a hook that looks at samples.size() counts the
// current one.
struct Collected final : SampleSink {
    std::vector<Sample> samples;
    std::function<void(const Sample&)> also;
    void take(const Sample& sample) override {
        samples.push_back(sample);
        if (also) also(sample);
    }
};

// The card is declared before the backend that refers to it: members are built in this order and
// destroyed in reverse.
class AcquisitionTest : public testing::Test {
protected:
    SimulatedCard card{CardFault::none, [] { return 0.0; }};
    ScopedPortBackend use{card};
    test::FakeTickClock clock;
    StopRequest stop;
    Collected sink;
};

TEST_F(AcquisitionTest, ReadsEachInputInOrderOnEveryTick) {
    // 0xC00 is 3072, and 3072 × 20 / 4096 - 10 = 5 V.
    SendOutput(1, 0xC00);  // SA1 to +5 V, seen on EA0
    AcquisitionPlan plan;
    plan.inputs = {{2, 0}, {0, 1}, {4, 0}};
    plan.interval = 10ms;
    plan.count = 3;
    Acquisition acquisition(plan, clock, stop);
    const AcquisitionSummary summary = acquisition.run(sink);

    ASSERT_EQ(sink.samples.size(), 9u);
    for (int tick = 0; tick < 3; ++tick) {
        // Three inputs per tick: tick 2 starts at index 6.
        const Sample* s = &sink.samples[static_cast<std::size_t>(tick) * 3];
        EXPECT_EQ(s[0].time, tick * 10ms);
        EXPECT_EQ(s[0].input, (InputChoice{2, 0}));
        EXPECT_EQ(s[0].n, 3072);
        EXPECT_EQ(s[0].volts, 5.0);
        EXPECT_EQ(s[1].input, (InputChoice{0, 1}));  // +5 V is the top of ±5 V
        EXPECT_EQ(s[1].n, 4095);
        // The code stops at 4095, one step short of the top: 4095 × 10 / 4096 - 5 = 4.99755859375
        // V.
        EXPECT_EQ(s[1].volts, 4.99755859375);
        EXPECT_EQ(s[2].n, 1536);
        // 1536 × 20 / 4096 - 10 = -2.5 V.
        EXPECT_EQ(s[2].volts, -2.5);
    }
    EXPECT_EQ(summary.ticks, 3u);
    EXPECT_EQ(summary.samples, 9u);
    EXPECT_EQ(summary.late, 0u);
    EXPECT_EQ(summary.skipped, 0u);
    EXPECT_FALSE(summary.stopped);
}

TEST_F(AcquisitionTest, CoefficientsGiveThePanelsValue) {
    AcquisitionPlan plan;
    plan.inputs = {{2, 0}};
    plan.count = 1;
    // 3072 × 0.00488 - 10 = 4.99136, where the card's own scale would give 5 V.
    plan.coefficients = Coefficients{0.00488, -10.0};
    Acquisition(plan, clock, stop).run(sink);
    ASSERT_EQ(sink.samples.size(), 1u);
    // As "Lecture" shows for N = 3072.
    EXPECT_EQ(GeneralNumberText(sink.samples[0].volts, '.'), "4.99136");
}

TEST_F(AcquisitionTest, ADurationTakesTheTicksDueBeforeItsEnd) {
    AcquisitionPlan plan;
    plan.inputs = {{3, 0}};
    plan.interval = 250ms;
    plan.duration = 1s;
    Acquisition(plan, clock, stop).run(sink);
    // Ticks at 0, 250, 500 and 750 ms; the one due at 1 s falls on the end and is not taken.
    ASSERT_EQ(sink.samples.size(), 4u);
    EXPECT_EQ(sink.samples.back().time, 750ms);
}

// Back to back (--interval 0), a duration ends the run once the clock
// reaches it, whatever a sample costs.
TEST_F(AcquisitionTest, ADurationBackToBackEndsWhenTheTimeIsUp) {
    AcquisitionPlan plan;
    plan.inputs = {{3, 0}};
    plan.interval = 0ns;
    plan.duration = 10ms;
    // Nothing else moves the clock here: ten samples of 1 ms, starting at 0 to 9 ms, bring it to
    // the 10 ms limit.
    sink.also = [&](const Sample&) { clock.time += 1ms; };
    const AcquisitionSummary summary = Acquisition(plan, clock, stop).run(sink);
    ASSERT_EQ(sink.samples.size(), 10u);
    EXPECT_EQ(sink.samples.front().time, 0ms);
    EXPECT_EQ(sink.samples.back().time, 9ms);
    EXPECT_FALSE(summary.stopped);
}

TEST_F(AcquisitionTest, LateSamplesAreTakenAtOnceAndCounted) {
    AcquisitionPlan plan;
    plan.inputs = {{3, 0}};
    plan.interval = 1ms;
    plan.count = 4;
    // The second sample takes 2.5 ms: the third is 1.5 ms late and the slot
    // of 3 ms is passed over.
    sink.also = [&](const Sample& s) {
        if (s.time == 1ms) clock.time += 2500us;
    };
    const AcquisitionSummary summary = Acquisition(plan, clock, stop).run(sink);
    ASSERT_EQ(sink.samples.size(), 4u);
    EXPECT_EQ(sink.samples[2].time, 3500us);
    // The run goes back to the original grid, at 4 ms, instead of counting 1 ms from the late
    // sample.
    EXPECT_EQ(sink.samples[3].time, 4ms);
    EXPECT_EQ(summary.late, 1u);
    EXPECT_EQ(summary.skipped, 1u);
}

TEST_F(AcquisitionTest, AStopRequestEndsTheRunBetweenTwoSamples) {
    AcquisitionPlan plan;
    plan.inputs = {{2, 0}, {3, 0}};
    plan.interval = 1ms;  // no count nor duration: until stopped
    sink.also = [&](const Sample&) {
        // With two inputs per tick, the fifth sample is the first of the third tick: the stop
        // takes effect inside a tick, without waiting for its second input.
        if (sink.samples.size() == 5) stop.request();
    };
    const AcquisitionSummary summary = Acquisition(plan, clock, stop).run(sink);
    EXPECT_EQ(sink.samples.size(), 5u);
    EXPECT_EQ(summary.samples, 5u);
    EXPECT_TRUE(summary.stopped);
}

TEST_F(AcquisitionTest, ACardFailureKeepsWhatWasTaken) {
    SimulatedCard absent(CardFault::noCard);
    ScopedPortBackend useAbsent(absent);
    AcquisitionPlan plan;
    plan.inputs = {{2, 0}};
    plan.count = 3;
    // Named, unlike in other tests, because its summary is read after run() has thrown.
    Acquisition acquisition(plan, clock, stop);
    EXPECT_THROW(acquisition.run(sink), ENoCard);
    EXPECT_TRUE(sink.samples.empty());
    // The tick is counted before its first input is read, hence one tick and no sample.
    EXPECT_EQ(acquisition.summary().ticks, 1u);
    EXPECT_EQ(acquisition.summary().samples, 0u);
}

}  // namespace
}  // namespace vantrel
