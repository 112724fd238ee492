// The trigger: an edge on one input, looked for in the raw samples as they
// are taken, that yields captured windows with the trigger's place in them.
//
// How to feed it: make one TriggerEngine per run, with the run's inputs in
// the plan's order, and hand it every sample the run takes, in the order
// taken, in blocks of any size (Recorder::take()'s, or one sample at a
// time): a block may end part-way through a tick. feed() appends each window
// the block completes. The engine is not shared between threads, except
// state(), which any thread may read while another feeds.
//
//   TriggerEngine engine(inputs, settings);     // throws std::invalid_argument
//   std::vector<CapturedWindow> windows;
//   engine.feed(block, windows);                 // on the reading thread
//   for (const auto& w : windows) ... w.samples[w.triggerSample()] ...
//   TriggerStateText(engine.state());            // "Attente", "Armé", "Déclenché"
//
// Counts are in ticks (one reading of every input): the caller turns its
// durations into ticks with its interval.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "acquisition/sample.h"

namespace vantrel {

enum class TriggerSlope : std::uint8_t { rising, falling };

enum class TriggerMode : std::uint8_t {
    automatic,  // a capture without a trigger when none comes in time
    normal,     // captures on every trigger, and only then
    single,     // one capture on the first trigger, then nothing more
};

enum class TriggerState : std::uint8_t {
    waiting,    // filling the pre-trigger, in the holdoff, or waiting for the
                // input to go back beyond the hysteresis band: "Attente"
    armed,      // the next crossing of the level triggers: "Armé"
    triggered,  // taking the window's samples after the trigger, or a
                // single capture done: "Déclenché"
};

// "Attente", "Armé", "Déclenché".
std::string_view TriggerStateText(TriggerState state);

struct TriggerSettings {
    std::uint8_t channel = 0;  // the input whose edge triggers (one of the run's)
    TriggerSlope slope = TriggerSlope::rising;
    double level = 0.0;       // volts
    // Volts, >= 0. Rising: the input must have been below level − hysteresis
    // since the last crossing; it triggers on the first sample at or above
    // level. Falling: above level + hysteresis, then at or below level.
    double hysteresis = 0.0;
    std::size_t windowTicks = 1000;  // ticks in a captured window, >= 1
    // Ticks of the window before the trigger's, at most 90 % of windowTicks
    // (see PreTriggerTicks).
    std::size_t preTriggerTicks = 0;
    // After a trigger, the ticks before another may come (counted from the
    // trigger's tick). A new window also waits for a full pre-trigger taken
    // after the previous window's end.
    std::size_t holdoffTicks = 0;
    TriggerMode mode = TriggerMode::automatic;
    // Auto: the ticks, once armed or ready to arm, after which a window is
    // taken without a trigger; 0 stands for one window's length.
    std::size_t autoAfterTicks = 0;
};

// The pre-trigger ticks of a window given in percent of it (0..90, else
// std::invalid_argument), rounded to the nearest tick.
std::size_t PreTriggerTicks(std::size_t windowTicks, double percent);

struct CapturedWindow {
    // settings.windowTicks whole ticks, each tick's samples in the inputs'
    // order, as taken (times since the run's start).
    std::vector<Sample> samples;
    std::size_t inputs = 1;        // samples per tick
    std::size_t triggerTick = 0;   // the trigger's tick in the window (= the pre-trigger)
    bool forced = false;           // Auto took it without a trigger
    // The trigger's sample in samples: the triggering input's, in the trigger's tick.
    std::size_t triggerIndex = 0;
    std::size_t triggerSample() const { return triggerIndex; }
    std::chrono::nanoseconds triggerTime() const { return samples[triggerIndex].time; }
    std::size_t ticks() const { return samples.size() / inputs; }
};

class TriggerEngine {
public:
    // inputs: the run's, in the plan's order; the settings' channel must be
    // one of them. Throws std::invalid_argument on settings it cannot follow.
    TriggerEngine(std::vector<InputChoice> inputs, TriggerSettings settings);

    // Takes samples in the order the run read them and appends the windows
    // they complete to into; returns how many. After a single capture it
    // takes nothing more until rearm().
    std::size_t feed(std::span<const Sample> samples, std::vector<CapturedWindow>& into);

    TriggerState state() const { return state_.load(std::memory_order_relaxed); }
    // Single: its capture is done.
    bool finished() const { return finished_; }
    // Starts afresh, as just made: what was kept is dropped (for a Single's
    // next capture, or a new run of the same inputs).
    void rearm();

    const TriggerSettings& settings() const { return settings_; }
    const std::vector<InputChoice>& inputs() const { return inputs_; }

private:
    void takeTick(std::vector<CapturedWindow>& into);
    void keep(std::span<const Sample> tick);
    void startWindow(bool forced, std::vector<CapturedWindow>& into);
    void endWindow(std::vector<CapturedWindow>& into);
    bool crossed(double volts);
    bool readyNow() const;
    void showState();
    void setState(TriggerState state) { state_.store(state, std::memory_order_relaxed); }

    std::vector<InputChoice> inputs_;
    TriggerSettings settings_;
    std::size_t triggerPosition_ = 0;  // the triggering input's place in a tick
    std::size_t autoAfter_ = 0;

    std::vector<Sample> tick_;        // the tick being filled
    std::vector<Sample> history_;     // ring of the last pre-trigger ticks
    std::size_t historyStart_ = 0;    // oldest tick in the ring
    std::size_t historyTicks_ = 0;    // ticks in the ring
    std::size_t holdoffLeft_ = 0;     // ticks to pass before a trigger may come
    std::size_t readyTicks_ = 0;      // ticks since ready to trigger, for Auto
    bool primed_ = false;             // beyond the hysteresis band since the last crossing
    bool capturing_ = false;
    bool finished_ = false;
    CapturedWindow window_;           // the window being filled
    std::atomic<TriggerState> state_{TriggerState::waiting};
};

}  // namespace vantrel
