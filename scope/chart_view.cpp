/*
 * Turns mouse, wheel, key and resize events into signals in the chart's own terms: seconds on the
 * time axis, zoom factors, fractions of a pan. It moves no axis itself, and keeps the last pointer
 * position in pixels, so that repoint can read the same spot again once the axes have moved.
 */
#include "scope/chart_view.h"

#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace vantrel::scope {

ChartView::ChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::NoRubberBand);
}

// The plot area is in the chart's coordinates, hence the two mappings before the test; over the
// axis labels or the margins there is no time to give.
std::optional<double> ChartView::secondsAt(QPoint inViewport) const {
    const QPointF inChart = chart()->mapFromScene(mapToScene(inViewport));
    if (!chart()->plotArea().contains(inChart)) return std::nullopt;
    return chart()->mapToValue(inChart).x();
}

void ChartView::repoint() {
    if (!pointer_) return;
    if (const auto seconds = secondsAt(*pointer_)) {
        Q_EMIT pointerAt(*seconds);
    } else {
        Q_EMIT pointerLeft();
    }
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (const auto seconds = secondsAt(event->position().toPoint())) {
        const bool first = event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier);
        Q_EMIT clickedAt(*seconds, first ? 0 : 1);
    }
    QChartView::mousePressEvent(event);
}

void ChartView::wheelEvent(QWheelEvent* event) {
    // A notch of the wheel is 120: +240 makes 2 steps and a factor of 0.64 (narrower), −120 makes
    // 1.25 (wider).
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) Q_EMIT zoomAsked(std::pow(0.8, steps), secondsAt(event->position().toPoint()));
    event->accept();
}

void ChartView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus: Q_EMIT zoomAsked(0.5, std::nullopt); return;
    case Qt::Key_Minus: Q_EMIT zoomAsked(2.0, std::nullopt); return;
    case Qt::Key_PageUp: Q_EMIT panAsked(-0.5); return;
    case Qt::Key_PageDown: Q_EMIT panAsked(0.5); return;
    default: QChartView::keyPressEvent(event);
    }
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    repoint();
    QChartView::mouseMoveEvent(event);
}

void ChartView::leaveEvent(QEvent* event) {
    pointer_.reset();
    Q_EMIT pointerLeft();
    QChartView::leaveEvent(event);
}

void ChartView::resizeEvent(QResizeEvent* event) {
    // The base class fits the chart to the view first, so a listener to resized finds it at its
    // new size.
    QChartView::resizeEvent(event);
    Q_EMIT resized();
}

}  // namespace vantrel::scope
