#include "scope/measurements.h"

#include <algorithm>
#include <cmath>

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

}  // namespace vantrel::scope
