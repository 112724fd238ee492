/*
 * Cuts a stream of samples into windows placed around a level crossing on one input. feed() groups
 * samples into whole ticks and takeTick() tests each for an edge; a tick then joins the window
 * being captured, opens one, or goes into a ring of pre-trigger ticks. startWindow() copies that
 * ring ahead of the triggering tick, and endWindow() hands the full window to the caller. After a
 * single capture the engine ignores its input until rearm().
 */
#include "acquisition/trigger.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vantrel {

std::string_view TriggerStateText(TriggerState state) {
    switch (state) {
    case TriggerState::waiting: return "Attente";
    case TriggerState::armed: return "Armé";
    case TriggerState::triggered: return "Déclenché";
    }
    return "Attente";
}

std::size_t PreTriggerTicks(std::size_t windowTicks, double percent) {
    // Written as a negated range so that NaN is refused too.
    if (!(percent >= 0.0 && percent <= 90.0))
        throw std::invalid_argument("pre-trigger outside 0..90 %");
    // 15 ticks at 90 % give 13.5, rounded to 14, then cut to 15 * 9 / 10 = 13, which the
    // constructor's own limit accepts.
    const auto ticks = static_cast<std::size_t>(std::llround(static_cast<double>(windowTicks) * percent / 100.0));
    // Rounding never takes it past 90 % of the window.
    return std::min(ticks, windowTicks * 9 / 10);
}

TriggerEngine::TriggerEngine(std::vector<InputChoice> inputs, TriggerSettings settings)
    : inputs_(std::move(inputs)), settings_(settings) {
    const auto found = std::find_if(inputs_.begin(), inputs_.end(),
                                    [&](const InputChoice& i) { return i.channel == settings_.channel; });
    if (found == inputs_.end())
        throw std::invalid_argument("the triggering input is not read");
    if (settings_.windowTicks == 0)
        throw std::invalid_argument("empty trigger window");
    // With a window of at least one tick, this limit also leaves room for the triggering tick
    // after the history.
    if (settings_.preTriggerTicks * 10 > settings_.windowTicks * 9)
        throw std::invalid_argument("pre-trigger beyond 90 % of the window");
    if (!std::isfinite(settings_.level) || !std::isfinite(settings_.hysteresis) || settings_.hysteresis < 0.0)
        throw std::invalid_argument("trigger level or hysteresis not a number of volts");
    triggerPosition_ = static_cast<std::size_t>(found - inputs_.begin());
    autoAfter_ = settings_.autoAfterTicks == 0 ? settings_.windowTicks : settings_.autoAfterTicks;
    rearm();
}

void TriggerEngine::rearm() {
    tick_.clear();
    tick_.reserve(inputs_.size());
    history_.assign(settings_.preTriggerTicks * inputs_.size(), Sample{});
    historyStart_ = 0;
    historyTicks_ = 0;
    holdoffLeft_ = 0;
    readyTicks_ = 0;
    // A signal already past the level does not trigger: it must first be seen beyond the
    // hysteresis band.
    primed_ = false;
    capturing_ = false;
    finished_ = false;
    window_ = CapturedWindow{};
    setState(TriggerState::waiting);
}

std::size_t TriggerEngine::feed(std::span<const Sample> samples, std::vector<CapturedWindow>& into) {
    const std::size_t before = into.size();
    for (const Sample& sample : samples) {
        if (finished_)
            break;
        if (sample.input != inputs_[tick_.size()]) {
            // Out of step (a tick cut short): start again at the next tick.
            tick_.clear();
            // The sample that broke the order may itself begin a tick, so it is dropped only if it
            // is not the first input.
            if (sample.input != inputs_[0])
                continue;
        }
        tick_.push_back(sample);
        if (tick_.size() == inputs_.size()) {
            takeTick(into);
            tick_.clear();
        }
    }
    return into.size() - before;
}

// Rising at level 2.0 with hysteresis 0.5: a value below 1.5 primes, then the first one at 2.0 or
// above hits and unprimes. Going 1.8, 2.1 afterwards gives no second hit.
bool TriggerEngine::crossed(double volts) {
    const double level = settings_.level;
    const double band = settings_.hysteresis;
    if (settings_.slope == TriggerSlope::rising) {
        if (volts < level - band)
            primed_ = true;
        const bool hit = primed_ && volts >= level;
        if (volts >= level)
            primed_ = false;
        return hit;
    }
    if (volts > level + band)
        primed_ = true;
    const bool hit = primed_ && volts <= level;
    if (volts <= level)
        primed_ = false;
    return hit;
}

bool TriggerEngine::readyNow() const {
    return historyTicks_ == settings_.preTriggerTicks && holdoffLeft_ == 0;
}

void TriggerEngine::takeTick(std::vector<CapturedWindow>& into) {
    // Counted from the triggering tick and during the capture too: a holdoff of 3 allows a new
    // trigger on the third tick after it.
    if (holdoffLeft_ > 0)
        --holdoffLeft_;
    // Evaluated on every tick, even when a hit cannot be used, so that an edge during a capture or
    // holdoff is spent there and does not fire later.
    const bool hit = crossed(tick_[triggerPosition_].volts);
    if (capturing_) {
        window_.samples.insert(window_.samples.end(), tick_.begin(), tick_.end());
        if (window_.samples.size() == settings_.windowTicks * inputs_.size())
            endWindow(into);
        return;
    }
    if (readyNow()) {
        if (hit) {
            startWindow(false, into);
            return;
        }
        // Only ready ticks without a hit count: with autoAfter_ at 5, the fifth one forces the
        // window.
        if (settings_.mode == TriggerMode::automatic && ++readyTicks_ >= autoAfter_) {
            startWindow(true, into);
            return;
        }
    }
    keep(tick_);
    showState();
}

void TriggerEngine::keep(std::span<const Sample> tick) {
    const std::size_t capacity = settings_.preTriggerTicks;
    // Without a pre-trigger there is no ring, and the modulo below would divide by zero.
    if (capacity == 0)
        return;
    std::size_t slot;
    if (historyTicks_ < capacity) {
        slot = (historyStart_ + historyTicks_) % capacity;
        ++historyTicks_;
    } else {
        // Full ring: the oldest tick is overwritten and the start moves on to the next oldest.
        slot = historyStart_;
        historyStart_ = (historyStart_ + 1) % capacity;
    }
    std::copy(tick.begin(), tick.end(), history_.begin() + static_cast<std::ptrdiff_t>(slot * inputs_.size()));
}

void TriggerEngine::startWindow(bool forced, std::vector<CapturedWindow>& into) {
    const std::size_t width = inputs_.size();
    window_ = CapturedWindow{};
    window_.inputs = width;
    window_.forced = forced;
    window_.triggerTick = historyTicks_;
    // With 2 inputs, 3 ticks of history and the triggering input second, the index is 3 * 2 + 1 =
    // 7.
    window_.triggerIndex = historyTicks_ * width + triggerPosition_;
    window_.samples.reserve(settings_.windowTicks * width);
    for (std::size_t i = 0; i < historyTicks_; ++i) {
        const auto from = history_.begin() + static_cast<std::ptrdiff_t>(((historyStart_ + i) % settings_.preTriggerTicks) * width);
        window_.samples.insert(window_.samples.end(), from, from + static_cast<std::ptrdiff_t>(width));
    }
    window_.samples.insert(window_.samples.end(), tick_.begin(), tick_.end());
    // Captured ticks are not kept in the ring, so the next window waits for a fresh pre-trigger
    // after this one ends.
    historyStart_ = 0;
    historyTicks_ = 0;
    readyTicks_ = 0;
    holdoffLeft_ = settings_.holdoffTicks;
    capturing_ = true;
    setState(TriggerState::triggered);
    // The triggering tick may already fill the window, as with 9 pre-trigger ticks out of 10.
    if (window_.samples.size() == settings_.windowTicks * width)
        endWindow(into);
}

void TriggerEngine::endWindow(std::vector<CapturedWindow>& into) {
    into.push_back(std::move(window_));
    window_ = CapturedWindow{};
    capturing_ = false;
    if (settings_.mode == TriggerMode::single) {
        // The state is left at triggered until rearm().
        finished_ = true;
        return;
    }
    showState();
}

// The limit is 1 because takeTick() decrements the holdoff before testing it.
void TriggerEngine::showState() {
    // As the next tick will find it.
    const bool ready = historyTicks_ == settings_.preTriggerTicks && holdoffLeft_ <= 1;
    setState(ready && primed_ ? TriggerState::armed : TriggerState::waiting);
}

}  // namespace vantrel
