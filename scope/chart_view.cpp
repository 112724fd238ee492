/*
 * Turns mouse positions over the chart into times on its axis. The last position is kept, so
 * repoint() can read it again after the axes have moved; once the mouse has left, there is none
 * and repoint() emits nothing.
 */
#include "scope/chart_view.h"

#include <QMouseEvent>

namespace vantrel::scope {

ChartView::ChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::NoRubberBand);
}

void ChartView::repoint() {
    if (!pointer_) return;
    // From viewport to scene to chart, because plotArea() and mapToValue() both work in chart
    // coordinates.
    const QPointF inChart = chart()->mapFromScene(mapToScene(*pointer_));
    if (chart()->plotArea().contains(inChart)) {
        Q_EMIT pointerAt(chart()->mapToValue(inChart).x());
    } else {
        Q_EMIT pointerLeft();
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
    QChartView::resizeEvent(event);
    Q_EMIT resized();
}

}  // namespace vantrel::scope
