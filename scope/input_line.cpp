/*
 * Draws one input as several line series, one per run in view, so that no line joins the end of a
 * run to the start of the next. Each draw works out which runs show, gives each a part with its
 * own decimator, and gathers the readings at either end of the scale into one scatter series laid
 * over them. Parts are added as needed and kept for later draws.
 */
#include "scope/input_line.h"

#include <limits>

#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QPen>

#include "acquisition/sample.h"
#include "card/calibration.h"
#include "scope/input_colours.h"

namespace vantrel::scope {
namespace {

// The decimator tests for exactly this value to take the ring's end as the run's end, so the last
// run must use it.
constexpr std::int64_t noLimit = std::numeric_limits<std::int64_t>::max();

void HideFromLegend(QChart* chart, QAbstractSeries* series) {
    for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
}

}  // namespace

InputLine::InputLine(QChart* chart, QAbstractAxis* time, QAbstractAxis* volts, std::uint8_t channel,
                     const QString& name)
    : chart_(chart), time_(time), volts_(volts), colour_(InputColour(channel)) {
    // Set before addLine, which passes it to the decimator.
    channel_ = channel;
    addLine()->setName(name);
    clipped_ = new QScatterSeries(chart_);
    clipped_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    clipped_->setMarkerSize(9);
    clipped_->setColor(colour_);
    // Edged in its own colour: a run of marks stays the input's colour.
    clipped_->setBorderColor(colour_);
    clipped_->setName(name + QStringLiteral(" saturée"));
    chart_->addSeries(clipped_);
    clipped_->attachAxis(time_);
    clipped_->attachAxis(volts_);
    HideFromLegend(chart_, clipped_);
}

// removeSeries hands ownership back to the caller, so each series is deleted here after it leaves
// the chart.
InputLine::~InputLine() {
    for (const std::unique_ptr<Part>& part : parts_) {
        chart_->removeSeries(part->series);
        delete part->series;
    }
    chart_->removeSeries(clipped_);
    delete clipped_;
}

QLineSeries* InputLine::addLine() {
    auto part = std::make_unique<Part>();
    part->decimator.setChannel(channel_);
    part->series = new QLineSeries(chart_);
    QPen pen(colour_);
    pen.setWidthF(2);
    part->series->setPen(pen);
    chart_->addSeries(part->series);
    part->series->attachAxis(time_);
    part->series->attachAxis(volts_);
    // Tested before the new part is stored: the first line keeps its legend entry, and later ones
    // would repeat it.
    if (!parts_.empty()) HideFromLegend(chart_, part->series);
    parts_.push_back(std::move(part));
    return parts_.back()->series;
}

void InputLine::draw(const InputRing& ring, std::uint8_t range, const std::vector<std::int64_t>& runStarts,
                     std::int64_t from, std::int64_t to, int columns) {
    // The runs that show: each from its start to the next one's.
    struct Run {
        std::int64_t start, end;
    };
    std::vector<Run> shown;
    // One turn more than there are starts, for the stretch before the first: starts 100 and 200
    // give up to 100, 100 to 200, and 200 onwards. A view from 150 to 180 keeps the middle one.
    // Without starts, a single run covers everything.
    for (std::size_t k = 0; k <= runStarts.size(); ++k) {
        const std::int64_t start = k == 0 ? std::numeric_limits<std::int64_t>::min() : runStarts[k - 1];
        const std::int64_t end = k < runStarts.size() ? runStarts[k] : noLimit;
        if (start <= to && end > from) shown.push_back({start, end});
    }
    while (parts_.size() < shown.size()) addLine();

    const double lowest = CardVolts(0, channel_, range);
    const double highest = CardVolts(topCode, channel_, range);
    clippedPoints_.clear();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        Part& part = *parts_[i];
        if (i >= shown.size()) {
            part.series->clear();
            continue;
        }
        // Parts go by position among the runs in view: when the oldest scrolls out, part 0 takes
        // over the next run, and the columns it kept belong to the wrong one.
        if (part.runStart != shown[i].start) {
            part.decimator.forget();
            part.runStart = shown[i].start;
        }
        part.decimator.points(ring, range, from, to, columns, points_, shown[i].start, shown[i].end);
        // Exact equality holds because the decimator computes its volts with the same CardVolts
        // call, channel and range. Thinning cannot hide saturation either: a reading at the bottom
        // or top code is an extreme of its column, so one at least is kept.
        for (const QPointF& point : points_)
            if (point.y() == lowest || point.y() == highest) clippedPoints_.append(point);
        part.series->replace(points_);
    }
    clipped_->replace(clippedPoints_);
}

// Parts that the last draw left empty are included, so there may be more lines than runs in view.
std::vector<QLineSeries*> InputLine::lines() const {
    std::vector<QLineSeries*> lines;
    for (const std::unique_ptr<Part>& part : parts_) lines.push_back(part->series);
    return lines;
}

}  // namespace vantrel::scope
