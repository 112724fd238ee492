// The trigger engine on a recorded trace: which ticks trigger, what each
// captured window holds, and the state it shows.
#include "acquisition/trigger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// EA0 as recorded across a slow, noisy square about 0 V: a first rise with
// a dip at ticks 3 to 5, a fall with a bounce at 11 and 12, a second rise.
const std::vector<double> trace = {-1.0, -1.0, -0.1, 0.05, -0.05, 0.1, 1.0,  1.0,  1.0,  0.9,
                                   0.1,  -0.05, 0.05, -1.0, -1.0, -1.0, -0.2, 0.3, 1.0, 1.0};

// Two inputs read on every tick, EA3 first, so that the triggering input is
// not the tick's first sample; tick k is at k ms.
const std::vector<InputChoice> inputs = {{3, 0}, {0, 0}};

// Two samples per tick, so tick k sits at indexes 2k and 2k + 1, which the state tests rely on to
// cut out one tick. The first input stays at 7.0, above every level in the table, so it has no
// crossing of its own; the trace goes to the second input, 100 us later.
std::vector<Sample> Recorded() {
    std::vector<Sample> samples;
    for (std::size_t k = 0; k < trace.size(); ++k) {
        const auto time = std::chrono::milliseconds(k);
        samples.push_back(Sample{time, inputs[0], 0, 7.0});
        samples.push_back(Sample{time + 100us, inputs[1], 0, trace[k]});
    }
    return samples;
}

// duration_cast cuts off the fraction, so both samples of a tick give the same number: 3 ms and
// 3.1 ms are both tick 3.
std::size_t TickOf(const Sample& sample) {
    return static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sample.time).count());
}

// A bare {3} in the table is a real crossing at tick 3, since forced stays false; {8, true} is a
// window that automatic mode opened without one. The defaulted == lets whole vectors be compared.
struct Capture {
    std::size_t trigger;  // the trace's tick
    bool forced = false;
    bool operator==(const Capture&) const = default;
};

std::string Text(const std::vector<Capture>& captures) {
    std::string text;
    for (const Capture& c : captures) text += std::to_string(c.trigger) + (c.forced ? "(auto) " : " ");
    return text;
}

struct TriggerCase {
    const char* name;
    TriggerSettings settings;
    std::vector<Capture> captures;
};

// With windows of one tick a capture does not cover the next crossing, so rows built with Edge
// alone can show triggers as close as ticks 3 and 5. Fields not set here keep the defaults of
// TriggerSettings.
TriggerSettings Edge(TriggerSlope slope, double level, double hysteresis, TriggerMode mode = TriggerMode::normal) {
    TriggerSettings s;
    s.channel = 0;
    s.slope = slope;
    s.level = level;
    s.hysteresis = hysteresis;
    s.mode = mode;
    s.windowTicks = 1;
    return s;
}

// Works on a copy and sets all four counts, so the window given here replaces Edge's single tick.
// With autoAfter at 0, automatic mode waits one window's length before it forces a trigger.
TriggerSettings With(TriggerSettings s, std::size_t window, std::size_t pre, std::size_t holdoff = 0,
                     std::size_t autoAfter = 0) {
    s.windowTicks = window;
    s.preTriggerTicks = pre;
    s.holdoffTicks = holdoff;
    s.autoAfterTicks = autoAfter;
    return s;
}

constexpr auto rising = TriggerSlope::rising;
constexpr auto falling = TriggerSlope::falling;

// The row names hold spaces and punctuation, which gtest does not accept in a test name. The rows
// are therefore numbered, and SCOPED_TRACE prints the name on a failure.
class TriggerTableTest : public testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerTableTest, TriggersWhereTheTraceCrosses) {
    const TriggerCase& c = GetParam();
    const std::vector<Sample> samples = Recorded();
    // Whole, one sample at a time, and in blocks that end part-way through
    // a tick: the same windows.
    for (std::size_t block : {samples.size(), std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
        TriggerEngine engine(inputs, c.settings);
        std::vector<CapturedWindow> windows;
        // There are 40 samples: in blocks of 3 the last one starts at 39, so its length is cut to
        // 1. The engine has to carry a half-fed tick from one call to the next.
        for (std::size_t i = 0; i < samples.size(); i += block)
            engine.feed(std::span(samples).subspan(i, std::min(block, samples.size() - i)), windows);

        std::vector<Capture> captures;
        for (const CapturedWindow& w : windows) {
            ASSERT_EQ(w.ticks(), c.settings.windowTicks);
            ASSERT_EQ(w.samples.size(), c.settings.windowTicks * inputs.size());
            EXPECT_EQ(w.triggerTick, c.settings.preTriggerTicks);
            // The loop below adds triggerTick instead of subtracting it, which keeps the unsigned
            // arithmetic from wrapping. With 2 pre-trigger ticks of 4 and a trigger at tick 3,
            // sample 0 is from tick 1 and 1 + 2 = 3 + 0; sample 7 is from tick 4 and 4 + 2 = 3 +
            // 3.
            const Sample& at = w.samples[w.triggerSample()];
            EXPECT_EQ(at.input, inputs[1]) << "the trigger's sample is not the triggering input's";
            // The window is the trace's ticks in a row around the trigger.
            for (std::size_t k = 0; k < w.samples.size(); ++k)
                EXPECT_EQ(TickOf(w.samples[k]) + w.triggerTick, TickOf(at) + k / inputs.size())
                    << "sample " << k << " of the window triggered at tick " << TickOf(at);
            captures.push_back({TickOf(at), w.forced});
        }
        EXPECT_EQ(captures, c.captures) << "triggered at: " << Text(captures) << "; expected: " << Text(c.captures);
    }
}

// In the first automatic row ticks 0 to 3 pass without a trigger, so 3 is forced and its window
// fills 3 to 6; then 7 to 10 pass and 10 is forced. A third, forced at 17, would need tick 20, but
// the trace ends at 19, so no window comes out. In the second row five ticks after 3 force 8, five
// more force 13, and the real rise at 17 comes before another is due.
INSTANTIATE_TEST_SUITE_P(
    Trace, TriggerTableTest,
    testing::Values(
        TriggerCase{"rising at 0 V, no hysteresis: every crossing, the dip's too",
                    Edge(rising, 0.0, 0.0), {{3}, {5}, {12}, {17}}},
        TriggerCase{"rising at 0 V, 0.2 V hysteresis: the noise is ignored",
                    Edge(rising, 0.0, 0.2), {{3}, {17}}},
        TriggerCase{"rising at 0.5 V", Edge(rising, 0.5, 0.0), {{6}, {18}}},
        TriggerCase{"falling at 0 V, no hysteresis", Edge(falling, 0.0, 0.0), {{4}, {11}, {13}}},
        TriggerCase{"falling at 0 V, 0.2 V hysteresis", Edge(falling, 0.0, 0.2), {{11}}},
        TriggerCase{"a level never reached", Edge(rising, 5.0, 0.0), {}},
        // The pre-trigger must be full before a trigger, and filled again
        // after a window's end: ticks 5 and 6 refill it, 12 is too soon.
        TriggerCase{"pre-trigger 2 of 4", With(Edge(rising, 0.0, 0.2), 4, 2), {{3}, {17}}},
        TriggerCase{"pre-trigger 2 of 4, without hysteresis", With(Edge(rising, 0.0, 0.0), 4, 2), {{3}, {12}, {17}}},
        TriggerCase{"pre-trigger longer than the first rise's lead", With(Edge(rising, 0.0, 0.2), 5, 4), {{17}}},
        TriggerCase{"holdoff 3 ticks: the dip's crossing is held off", With(Edge(rising, 0.0, 0.0), 1, 0, 3),
                    {{3}, {12}, {17}}},
        TriggerCase{"holdoff 10 ticks", With(Edge(rising, 0.0, 0.0), 1, 0, 10), {{3}, {17}}},
        TriggerCase{"single: the first trigger only", Edge(rising, 0.0, 0.0, TriggerMode::single), {{3}}},
        TriggerCase{"auto without a trigger: a window every window's length",
                    With(Edge(rising, 5.0, 0.0, TriggerMode::automatic), 4, 0), {{3, true}, {10, true}}},
        TriggerCase{"auto with triggers: free-runs only between them",
                    With(Edge(rising, 0.0, 0.2, TriggerMode::automatic), 1, 0, 0, 5),
                    {{3}, {8, true}, {13, true}, {17}}}));

// The window is 3 ticks with 1 before the trigger, so the rise at tick 3 takes ticks 2 to 4: the
// engine is triggered at 3 but hands over the window at 4.
TEST(TriggerStateTest, WaitsArmsTriggersAndASingleStops) {
    TriggerSettings s = With(Edge(rising, 0.0, 0.2, TriggerMode::single), 3, 1);
    TriggerEngine engine(inputs, s);
    const std::vector<Sample> samples = Recorded();
    std::vector<CapturedWindow> windows;
    auto tick = [&](std::size_t k) { return engine.feed(std::span(samples).subspan(2 * k, 2), windows); };

    EXPECT_EQ(engine.state(), TriggerState::waiting);
    tick(0);  // below the band, pre-trigger full
    EXPECT_EQ(engine.state(), TriggerState::armed);
    EXPECT_EQ(TriggerStateText(engine.state()), "Armé");
    tick(1);
    tick(2);
    EXPECT_EQ(engine.state(), TriggerState::armed);
    tick(3);  // the rise
    EXPECT_EQ(engine.state(), TriggerState::triggered);
    EXPECT_TRUE(windows.empty());
    EXPECT_EQ(tick(4), 1u);
    EXPECT_TRUE(engine.finished());
    EXPECT_EQ(TriggerStateText(engine.state()), "Déclenché");
    // The rise at tick 17 would trigger again in normal mode. A finished single ignores it until
    // rearm(), which goes back to waiting, not to armed.
    for (std::size_t k = 5; k < trace.size(); ++k) EXPECT_EQ(tick(k), 0u) << "a single captured twice";

    engine.rearm();
    EXPECT_FALSE(engine.finished());
    EXPECT_EQ(TriggerStateText(engine.state()), "Attente");
}

// No pre-trigger is asked for, so the level alone keeps the engine waiting: a signal already above
// it on the first tick is not a rise.
TEST(TriggerStateTest, WaitsWhileAboveTheBand) {
    TriggerEngine engine(inputs, Edge(rising, 0.0, 0.2));
    std::vector<CapturedWindow> windows;
    const std::vector<Sample> samples = Recorded();
    engine.feed(std::span(samples).subspan(2 * 6, 2), windows);  // 1 V: must fall below first
    EXPECT_EQ(engine.state(), TriggerState::waiting);
    EXPECT_TRUE(windows.empty());
}

TEST(TriggerSettingsTest, RefusesWhatItCannotFollow) {
    // The trigger's own tick takes one place, so a window of 10 has room for 9 ticks before it.
    EXPECT_THROW(TriggerEngine(inputs, With(Edge(rising, 0, 0), 10, 10)), std::invalid_argument);
    EXPECT_NO_THROW(TriggerEngine(inputs, With(Edge(rising, 0, 0), 10, 9)));
    TriggerSettings unread = Edge(rising, 0, 0);
    unread.channel = 5;
    EXPECT_THROW(TriggerEngine(inputs, unread), std::invalid_argument);
    EXPECT_THROW(TriggerEngine(inputs, Edge(rising, 0, -0.1)), std::invalid_argument);
    EXPECT_THROW(TriggerEngine(inputs, With(Edge(rising, 0, 0), 0, 0)), std::invalid_argument);

    // The second argument is a percentage: 25 % of 1000 ticks is 250. The upper limit is on the
    // percentage itself, 90, whatever the window's length.
    EXPECT_EQ(PreTriggerTicks(1000, 25), 250u);
    EXPECT_EQ(PreTriggerTicks(10, 90), 9u);
    EXPECT_EQ(PreTriggerTicks(10, 0), 0u);
    EXPECT_THROW(PreTriggerTicks(10, 91), std::invalid_argument);
    EXPECT_THROW(PreTriggerTicks(10, -1), std::invalid_argument);
}

}  // namespace
}  // namespace vantrel
