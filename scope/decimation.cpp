#include "scope/decimation.h"

#include <algorithm>

#include "acquisition/sample.h"
#include "card/calibration.h"

namespace vantrel::scope {
namespace {

QPointF PointOf(const RingPoint& point, std::uint8_t channel, std::uint8_t range) {
    return {static_cast<double>(point.time) * 1e-9,
            channel < inputCount ? CardVolts(point.n, channel, range) : RangeVolts(point.n, range)};
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

void LineDecimator::forget() {
    width_ = 0;
    columns_.clear();
    open_ = {};
}

void LineDecimator::take(const RingPoint& point) {
    const std::int64_t openIndex = firstColumn_ + static_cast<std::int64_t>(columns_.size());
    const std::int64_t index = FloorDiv(point.time, width_);
    if (index < openIndex) return;  // already counted
    if (index > openIndex) {
        // The open column is complete, and so are the empty ones up to this.
        columns_.push_back(open_);
        for (std::int64_t i = openIndex + 1; i < index; ++i) columns_.push_back({});
        open_ = {};
    }
    if (open_.empty) {
        open_ = {point, point, false};
    } else if (point.n < open_.low.n) {
        open_.low = point;
    } else if (point.n > open_.high.n) {
        open_.high = point;
    }
}

void LineDecimator::points(const InputRing& ring, std::uint8_t range, std::int64_t from, std::int64_t to,
                           int columns, QList<QPointF>& out, std::int64_t runStart, std::int64_t runEnd) {
    out.clear();
    if (ring.empty() || to <= from) return;
    // The run's readings: from index runFirst to before runStop.
    const std::size_t runFirst = ring.firstAtOrAfter(runStart);
    const std::size_t runStop = runEnd == std::numeric_limits<std::int64_t>::max() ? ring.size()
                                                                                  : ring.firstAtOrAfter(runEnd);
    std::size_t first = std::max(ring.firstAtOrAfter(from), runFirst);
    if (first > runFirst) --first;
    std::size_t end = ring.firstAtOrAfter(to);
    if (end < ring.size()) ++end;
    end = std::min(end, runStop);
    if (first >= end) return;
    columns = std::max(columns, 1);
    if (end - first <= 2 * static_cast<std::size_t>(columns)) {
        out.reserve(static_cast<qsizetype>(end - first));
        for (std::size_t i = first; i < end; ++i) out.append(PointOf(ring[i], channel_, range));
        return;
    }

    const std::int64_t width = std::max<std::int64_t>(1, (to - from + columns - 1) / columns);
    const std::int64_t fromColumn = FloorDiv(from, width);
    if (width != width_ || fromColumn < firstColumn_) {
        forget();
        width_ = width;
        firstColumn_ = fromColumn;
    }
    // Columns that scrolled out of sight.
    while (!columns_.empty() && firstColumn_ < fromColumn) {
        columns_.pop_front();
        ++firstColumn_;
    }
    // With every complete column gone, the open one is out of sight too
    // (after a pause, say): start again at the view's first column rather
    // than fill the time between with empty columns.
    if (firstColumn_ < fromColumn) {
        open_ = {};
        firstColumn_ = fromColumn;
    }
    // Only the readings not yet counted: those from the open column on.
    const std::int64_t openStart = (firstColumn_ + static_cast<std::int64_t>(columns_.size())) * width_;
    const std::size_t uncounted = std::max(ring.firstAtOrAfter(openStart), runFirst);
    // Up to the view's end: a view into older readings (zoomed in while
    // paused) counts none of the later ones.
    if (uncounted < end)
        for (const std::span<const RingPoint> run : ring.runs(uncounted, end))
            for (const RingPoint& point : run) take(point);

    out.reserve(2 * columns + 4);
    if (ring[first].time < from) out.append(PointOf(ring[first], channel_, range));
    const auto emit = [&](const Column& column) {
        if (column.empty) return;
        const bool lowFirst = column.low.time <= column.high.time;
        const RingPoint& earlier = lowFirst ? column.low : column.high;
        const RingPoint& later = lowFirst ? column.high : column.low;
        if (earlier.time >= from) out.append(PointOf(earlier, channel_, range));
        if (later.time != earlier.time && later.time >= from) out.append(PointOf(later, channel_, range));
    };
    for (const Column& column : columns_) emit(column);
    emit(open_);
}

}  // namespace vantrel::scope
