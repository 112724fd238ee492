// The points of one input's line for the time shown: every reading while
// there are few, else the lowest and the highest of each pixel column, in
// the order they were taken, so the line keeps every peak of the signal.
//
// Columns lie on a grid of equal stretches of time from the recording's
// start, so a column once complete never changes: its extremes are kept,
// and a redraw only reads the readings that came since the last one.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>

#include <QList>
#include <QPointF>

#include "card/ranges.h"
#include "scope/input_ring.h"

namespace vantrel::scope {

class LineDecimator {
public:
    // x in seconds, y in volts on the range. Takes the readings from `from`
    // to `to` (nanoseconds) and the one just outside each end, so the line
    // reaches the edges of the chart. columns: the plot's width in pixels.
    // Only the readings of one run count, those from `runStart` to before
    // `runEnd`. The ring may only have gained newer readings since the last
    // call, and the run stay the same (else call forget() first).
    void points(const InputRing& ring, std::uint8_t range, std::int64_t from, std::int64_t to, int columns,
                QList<QPointF>& out, std::int64_t runStart = std::numeric_limits<std::int64_t>::min(),
                std::int64_t runEnd = std::numeric_limits<std::int64_t>::max());
    void forget();
    // The input the ring is of: its volts then go through the card's
    // calibration (CardVolts); without, the range's nominal scale.
    void setChannel(std::uint8_t channel) { channel_ = channel; }
    // Complete columns kept from one redraw to the next.
    std::size_t columnsKept() const { return columns_.size(); }

private:
    struct Column {
        RingPoint low;
        RingPoint high;
        bool empty = true;
    };
    void take(const RingPoint& point);

    std::uint8_t channel_ = inputCount;  // none
    std::int64_t width_ = 0;        // nanoseconds per column
    std::int64_t firstColumn_ = 0;  // grid index of columns_.front()
    std::deque<Column> columns_;    // complete columns
    Column open_;                   // the column being filled, after the last complete one
};

}  // namespace vantrel::scope
