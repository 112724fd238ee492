#include "scope/measurements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace vantrel::scope {

Measurements Measure(const std::vector<TimedVolts>& readings) {
    Measurements m;
    if (readings.empty()) return m;
    m.count = readings.size();
    m.minimum = m.maximum = readings.front().volts;
    double sum = 0, squares = 0;
    for (const TimedVolts& r : readings) {
        m.minimum = std::min(m.minimum, r.volts);
        m.maximum = std::max(m.maximum, r.volts);
        sum += r.volts;
        squares += r.volts * r.volts;
    }
    const auto n = static_cast<double>(readings.size());
    m.mean = sum / n;
    m.rms = std::sqrt(squares / n);

    const double swing = m.peakToPeak();
    if (!(swing > 0)) return m;
    const double level = m.minimum + swing / 2;
    const double hysteresis = swing / 10;
    bool below = false;
    std::optional<double> first;
    double last = 0;
    std::size_t crossings = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const double v = readings[i].volts;
        if (v < level - hysteresis) below = true;
        if (!below || v < level || i == 0) continue;
        below = false;
        const TimedVolts& before = readings[i - 1];
        const double part = v == before.volts ? 0.0 : (level - before.volts) / (v - before.volts);
        const double at = static_cast<double>(before.time) +
                          std::clamp(part, 0.0, 1.0) * static_cast<double>(readings[i].time - before.time);
        if (!first) first = at;
        last = at;
        ++crossings;
    }
    if (crossings >= 2 && last > *first)
        m.period = (last - *first) * 1e-9 / static_cast<double>(crossings - 1);
    return m;
}

std::vector<Measurements> MeasureRecording(const Recording& recording, std::int64_t from, std::int64_t end) {
    std::vector<Measurements> measured;
    std::vector<TimedVolts> readings;
    for (std::size_t i = 0; i < recording.inputs().size(); ++i) {
        const InputChoice input = recording.inputs()[i];
        const InputRing& ring = recording.ring(i);
        readings.clear();
        const std::size_t first = ring.firstAtOrAfter(from);
        const std::size_t stop = end == std::numeric_limits<std::int64_t>::max() ? ring.size() : ring.firstAtOrAfter(end + 1);
        if (first < stop)
            for (const std::span<const RingPoint> run : ring.runs(first, stop))
                for (const RingPoint& point : run) readings.push_back({point.time, RangeVolts(point.n, input.range)});
        measured.push_back(Measure(readings));
    }
    return measured;
}

}  // namespace vantrel::scope
