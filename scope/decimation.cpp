#include "scope/decimation.h"

#include <algorithm>
#include <cmath>

#include "acquisition/sample.h"

namespace vantrel::scope {
namespace {

QPointF PointOf(const RingPoint& point, std::uint8_t range) {
    return {static_cast<double>(point.time) * 1e-9, RangeVolts(point.n, range)};
}

}  // namespace

void LinePoints(const InputRing& ring, std::uint8_t range, std::int64_t from, std::int64_t to,
                int columns, QList<QPointF>& out) {
    out.clear();
    if (ring.empty() || to <= from) return;
    std::size_t first = ring.firstAtOrAfter(from);
    if (first > 0) --first;
    std::size_t end = ring.firstAtOrAfter(to);
    if (end < ring.size()) ++end;
    const std::size_t count = end - first;
    columns = std::max(columns, 1);
    if (count <= 2 * static_cast<std::size_t>(columns)) {
        out.reserve(static_cast<qsizetype>(count));
        for (std::size_t i = first; i < end; ++i) out.append(PointOf(ring[i], range));
        return;
    }
    out.reserve(2 * columns + 4);
    const double perColumn = static_cast<double>(to - from) / columns;
    std::size_t i = first;
    while (i < end) {
        // One column: the readings whose time falls in the same pixel.
        const double column = std::floor(static_cast<double>(ring[i].time - from) / perColumn);
        const std::int64_t columnEnd = from + static_cast<std::int64_t>((column + 1) * perColumn);
        std::size_t low = i;
        std::size_t high = i;
        for (++i; i < end && ring[i].time < columnEnd; ++i) {
            if (ring[i].n < ring[low].n) low = i;
            if (ring[i].n > ring[high].n) high = i;
        }
        out.append(PointOf(ring[std::min(low, high)], range));
        if (low != high) out.append(PointOf(ring[std::max(low, high)], range));
    }
}

}  // namespace vantrel::scope
