// The measurements of one input over a stretch of its readings: minimum,
// maximum, peak to peak, mean, RMS, and the frequency and period from its
// crossings of the level halfway between its extremes. No toolkit here.
//
// The crossings counted are rising ones, with a hysteresis of a tenth of
// the peak to peak: the input must have gone below level − hysteresis since
// the last crossing, so noise smaller than that around the level does not
// count. Each crossing's time is where the line between the two readings
// around it meets the level; the period is the mean time between the first
// and the last crossing, so it needs two crossings at least.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "scope/recording.h"

namespace vantrel::scope {

struct TimedVolts {
    std::int64_t time = 0;  // nanoseconds
    double volts = 0.0;
};

struct Measurements {
    std::size_t count = 0;  // readings measured; 0: none of what follows
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    double rms = 0.0;
    std::optional<double> period;  // seconds
    double peakToPeak() const { return maximum - minimum; }
    std::optional<double> frequency() const {
        return period ? std::optional<double>(1.0 / *period) : std::nullopt;
    }
};

// readings: in time order.
Measurements Measure(const std::vector<TimedVolts>& readings);

// Each input of a recording measured over its readings held from `from` to
// `end` (nanoseconds, both included), in volts on its range, in the plan's
// order.
std::vector<Measurements> MeasureRecording(const Recording& recording, std::int64_t from, std::int64_t end);

// The same in steps of a bounded number of readings, so that a long view
// is measured over several redraws without holding any of them up. The
// recording may gain readings between steps (those after `end` are not
// measured) and drop its oldest.
class MeasurementPass {
public:
    MeasurementPass();
    ~MeasurementPass();
    void begin(const Recording& recording, std::int64_t from, std::int64_t end);
    // Takes at most about `budget` readings of each kind of pass; true once
    // every input is measured (result()), and then until the next begin().
    bool advance(const Recording& recording, std::size_t budget);
    bool busy() const { return busy_; }
    const std::vector<Measurements>& result() const { return result_; }

private:
    struct Input;
    std::int64_t from_ = 0;
    std::int64_t end_ = 0;
    std::vector<std::unique_ptr<Input>> inputs_;
    std::vector<Measurements> result_;
    bool busy_ = false;
};

}  // namespace vantrel::scope
