/*
 * Measures inputs in two passes over the same readings, because the level whose crossings give the
 * period is known only once the extremes are. TakeLevels and EndLevels make the first pass,
 * Crossings the second. Measure() runs both over a list; MeasurementPass runs them over a
 * recording's rings in bounded steps, keeping each input's progress in an Input between calls.
 * begin() must come before advance(), which is called until it returns true.
 */
#include "scope/measurements.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::scope {
namespace {

// The first pass: the count, the extremes and the sums.
void TakeLevels(Measurements& m, double& sum, double& squares, double volts) {
    // The first reading seeds both extremes; starting from their default of 0 would give an input
    // between 2 V and 3 V a minimum of 0.
    if (m.count == 0) m.minimum = m.maximum = volts;
    ++m.count;
    m.minimum = std::min(m.minimum, volts);
    m.maximum = std::max(m.maximum, volts);
    sum += volts;
    squares += volts * volts;
}

// Without readings the zeros stay and nothing is divided by 0. The RMS includes the steady part:
// readings of 3 V and 4 V give a mean of 3.5 V and an RMS of about 3.54 V.
void EndLevels(Measurements& m, double sum, double squares) {
    if (m.count == 0) return;
    const auto n = static_cast<double>(m.count);
    m.mean = sum / n;
    m.rms = std::sqrt(squares / n);
}

}  // namespace

// The second pass: the rising crossings of the level halfway between the
// extremes.
class Crossings {
public:
    // For extremes of 0 V and 10 V the level is 5 V and the hysteresis 1 V, so a crossing counts
    // only after a reading under 4 V.
    explicit Crossings(const Measurements& m)
        : level_(m.minimum + m.peakToPeak() / 2), hysteresis_(m.peakToPeak() / 10) {}

    void take(const TimedVolts& r) {
        if (r.volts < level_ - hysteresis_) below_ = true;
        if (below_ && r.volts >= level_ && previous_) {
            below_ = false;
            const TimedVolts& before = *previous_;
            // The share of the step at which the line meets the level: with a level of 5 V, 4 V at
            // 1000 ns and 6 V at 2000 ns give 0.5, so a crossing at 1500 ns.
            const double part = r.volts == before.volts ? 0.0 : (level_ - before.volts) / (r.volts - before.volts);
            const double at = static_cast<double>(before.time) +
                              std::clamp(part, 0.0, 1.0) * static_cast<double>(r.time - before.time);
            if (!first_) first_ = at;
            last_ = at;
            ++count_;
        }
        previous_ = r;
    }
    std::optional<double> period() const {
        // The count is tested first, as first_ is empty until a crossing is found.
        if (count_ < 2 || !(last_ > *first_)) return std::nullopt;
        // Crossings enclose one period fewer than their number: three spread over 40,000,000 ns
        // give 0.02 s.
        return (last_ - *first_) * 1e-9 / static_cast<double>(count_ - 1);
    }

private:
    double level_;
    double hysteresis_;
    bool below_ = false;
    std::optional<TimedVolts> previous_;
    std::optional<double> first_;
    double last_ = 0;
    std::size_t count_ = 0;
};

Measurements Measure(const std::vector<TimedVolts>& readings) {
    Measurements m;
    double sum = 0, squares = 0;
    for (const TimedVolts& r : readings) TakeLevels(m, sum, squares, r.volts);
    EndLevels(m, sum, squares);
    // A flat or empty input has no level to cross, so its period stays empty.
    if (!(m.peakToPeak() > 0)) return m;
    Crossings crossings(m);
    for (const TimedVolts& r : readings) crossings.take(r);
    m.period = crossings.period();
    return m;
}

struct MeasurementPass::Input {
    Measurements m;
    double sum = 0, squares = 0;
    std::int64_t next;  // time of the next reading to take
    bool crossing = false;
    std::optional<Crossings> crossings;
    bool done = false;
};

MeasurementPass::MeasurementPass() = default;
MeasurementPass::~MeasurementPass() = default;

// Drops a measurement under way; result() keeps the last finished one until advance() replaces it.
void MeasurementPass::begin(const Recording& recording, std::int64_t from, std::int64_t end) {
    from_ = from;
    end_ = end;
    inputs_.clear();
    for (std::size_t i = 0; i < recording.inputs().size(); ++i) inputs_.push_back(std::make_unique<Input>(Input{{}, 0, 0, from}));
    busy_ = true;
}

// The budget is shared by the inputs in order, so the first may use it up. An input that finishes
// its levels starts its crossings only at the next call, whatever budget is left.
bool MeasurementPass::advance(const Recording& recording, std::size_t budget) {
    if (!busy_) return true;
    bool all = true;
    for (std::size_t i = 0; i < inputs_.size() && i < recording.inputs().size(); ++i) {
        Input& in = *inputs_[i];
        if (in.done) continue;
        const std::uint8_t range = recording.inputs()[i].range;
        const InputRing& ring = recording.ring(i);
        // By time, not by index: the ring may have dropped its oldest since.
        std::size_t at = ring.firstAtOrAfter(in.next);
        while (budget > 0 && at < ring.size() && ring[at].time <= end_) {
            const RingPoint& point = ring[at];
            const TimedVolts r{point.time, RangeVolts(point.n, range)};
            if (in.crossing) {
                in.crossings->take(r);
            } else {
                TakeLevels(in.m, in.sum, in.squares, r.volts);
            }
            // One nanosecond on, so that the next step does not take this reading again.
            in.next = point.time + 1;
            ++at;
            --budget;
        }
        if (at < ring.size() && ring[at].time <= end_) {
            all = false;  // out of budget
            continue;
        }
        if (!in.crossing) {
            // The levels done: the crossings next, from the start again.
            EndLevels(in.m, in.sum, in.squares);
            if (in.m.peakToPeak() > 0) {
                in.crossing = true;
                in.crossings.emplace(in.m);
                // Readings dropped from the ring since the first pass are missing from the second,
                // though they counted in the levels.
                in.next = from_;
                all = false;
                continue;
            }
        } else {
            in.m.period = in.crossings->period();
        }
        in.done = true;
    }
    // The results are replaced together, once each input is done, so result() never mixes two
    // measurements.
    if (all) {
        result_.clear();
        for (const auto& in : inputs_) result_.push_back(in->m);
        busy_ = false;
    }
    return all;
}

// With no real limit on the budget, the first call takes the levels and a second one the crossings
// of inputs that vary.
std::vector<Measurements> MeasureRecording(const Recording& recording, std::int64_t from, std::int64_t end) {
    MeasurementPass pass;
    pass.begin(recording, from, end);
    while (!pass.advance(recording, std::numeric_limits<std::size_t>::max())) {
    }
    return pass.result();
}

}  // namespace vantrel::scope
