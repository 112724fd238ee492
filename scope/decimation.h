// The points of one input's line for the time shown: every reading while
// there are few, else the lowest and the highest of each pixel column, in
// the order they were taken, so the line keeps every peak of the signal.
#pragma once

#include <cstdint>

#include <QList>
#include <QPointF>

#include "scope/input_ring.h"

namespace vantrel::scope {

// x in seconds, y in volts on the range. Takes the readings from `from` to
// `to` (nanoseconds) and the one just outside each end, so the line reaches
// the edges of the chart. columns: the plot's width in pixels.
void LinePoints(const InputRing& ring, std::uint8_t range, std::int64_t from, std::int64_t to,
                int columns, QList<QPointF>& out);

}  // namespace vantrel::scope
