// One input's drawing on the chart. Each run of the recording (the readings
// between a start and the next pause) that shows in the time drawn has a
// line of its own, so nothing is drawn over a pause, when nothing was read.
// All the lines have the input's colour; the first one carries the legend.
// Readings at either end of the converter's range (a count of 0 or 4095:
// the input is clipped) are marked with a square.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QLineSeries>
#include <QScatterSeries>

#include "scope/decimation.h"
#include "scope/input_ring.h"

class QAbstractAxis;
class QChart;

namespace vantrel::scope {

class InputLine {
public:
    InputLine(QChart* chart, QAbstractAxis* time, QAbstractAxis* volts, std::uint8_t channel, const QString& name);
    // Takes its series off the chart.
    ~InputLine();
    InputLine(const InputLine&) = delete;
    InputLine& operator=(const InputLine&) = delete;

    // runStarts: the first reading of each run after the first (Recording).
    void draw(const InputRing& ring, std::uint8_t range, const std::vector<std::int64_t>& runStarts,
              std::int64_t from, std::int64_t to, int columns);

    // The line of each run shown (the legend's first); empty lines are
    // left over from runs gone out of sight.
    std::vector<QLineSeries*> lines() const;
    // The clipped readings in the time drawn.
    QScatterSeries* clipped() const { return clipped_; }

private:
    struct Part {
        std::int64_t runStart = 0;
        QLineSeries* series = nullptr;
        LineDecimator decimator;
    };
    QLineSeries* addLine();

    std::uint8_t channel_ = 0;
    QChart* chart_;
    QAbstractAxis* time_;
    QAbstractAxis* volts_;
    QColor colour_;
    std::vector<std::unique_ptr<Part>> parts_;
    QScatterSeries* clipped_;
    QList<QPointF> points_;
    QList<QPointF> clippedPoints_;
};

}  // namespace vantrel::scope
