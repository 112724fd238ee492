/*
 * Lets the keyboard read a chart: an event filter on the view turns arrow, Home and End keys into
 * a time on the horizontal axis, marks it with a dashed line and has the readout function put it
 * into words. Those words become the view's accessible description and leave through moved. A
 * second, fainter line follows pointTo and has no readout. Both positions are kept as axis values,
 * not pixels, so place() can redraw them after a resize or a range change.
 */
#include "scope/chart_cursor.h"

#include <algorithm>

#include <QAbstractSeries>
#include <QGraphicsLineItem>
#include <QKeyEvent>
#include <QValueAxis>

#include "scope/chart_view.h"

namespace vantrel::scope {
namespace {

// Null when the chart has no horizontal axis or the first is not a QValueAxis; callers must test
// for it.
QValueAxis* TimeAxis(const QChart& chart) {
    const QList<QAbstractAxis*> axes = chart.axes(Qt::Horizontal);
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
}

// What the chart shows, in words: its lines, and the keys that read it.
QString ChartSummary(const ChartView& view) {
    QStringList lines;
    // Each input once, by the name of its first line: the lines of later
    // runs have none, and the clipped marks are not lines.
    for (const QAbstractSeries* series : view.chart()->series())
        if (series->type() == QAbstractSeries::SeriesTypeLine && !series->name().isEmpty())
            lines.append(series->name());
    const QString shown = lines.isEmpty()
                              ? QStringLiteral("Aucune entrée enregistrée")
                              : QStringLiteral("Tension en volts selon le temps de %1").arg(lines.join(QStringLiteral(", ")));
    return shown + QStringLiteral(". Flèches gauche et droite, Début et Fin : lire les valeurs.");
}

}  // namespace

ChartCursor::ChartCursor(ChartView* view, std::function<QString(double)> readout)
    : QObject(view),
      view_(view),
      readout_(std::move(readout)),
      line_(new QGraphicsLineItem),
      pointerLine_(new QGraphicsLineItem) {
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->setAccessibleName(QStringLiteral("Graphique des mesures"));
    view_->installEventFilter(this);
    // A pen of width 0 is cosmetic: one pixel wide whatever the view's scale.
    line_->setPen(QPen(view_->palette().color(QPalette::WindowText), 0, Qt::DashLine));
    line_->setZValue(1000);
    line_->hide();
    // The scene takes ownership of the line, so this class never deletes it.
    view_->chart()->scene()->addItem(line_);
    QColor pointerColour = view_->palette().color(QPalette::WindowText);
    pointerColour.setAlpha(110);
    pointerLine_->setPen(QPen(pointerColour, 0));
    pointerLine_->setZValue(999);
    pointerLine_->hide();
    view_->chart()->scene()->addItem(pointerLine_);
    connect(view_, &ChartView::resized, this, &ChartCursor::place);
    // The axis must already be on the chart: one added later is not followed.
    if (QValueAxis* time = TimeAxis(*view_->chart()))
        connect(time, &QValueAxis::rangeChanged, this, &ChartCursor::place);
    describe();
}

// Drops the keyboard's position only; the pointer's line stays.
void ChartCursor::reset() {
    at_.reset();
    line_->hide();
    describe();
}

void ChartCursor::describe() {
    view_->setAccessibleDescription(at_ ? readout_(*at_) : ChartSummary(*view_));
}

bool ChartCursor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = press->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier && key(press->key())) return true;
    } else if (watched == view_ && event->type() == QEvent::FocusIn) {
        // The summary is built afresh on focus, as the series may have changed since the last one.
        describe();
    }
    return QObject::eventFilter(watched, event);
}

bool ChartCursor::key(int key) {
    const QValueAxis* time = TimeAxis(*view_->chart());
    if (!time) return false;
    const double from = time->min();
    const double to = time->max();
    // A hundredth of the visible range: 0.1 on an axis from 0 to 10. The first Right starts at 0
    // and the next goes to 0.1, while a first Left starts at 10.
    const double step = (to - from) / 100;
    double at = 0;
    switch (key) {
    case Qt::Key_Home: at = from; break;
    case Qt::Key_End: at = to; break;
    case Qt::Key_Left: at = at_ ? *at_ - step : to; break;
    case Qt::Key_Right: at = at_ ? *at_ + step : from; break;
    default: return false;
    }
    // Also brings back a position left outside by a range change: at 12 with an axis now 0 to 5,
    // Left gives 11.95, clamped to 5.
    at_ = std::clamp(at, from, to);
    place();
    const QString text = readout_(*at_);
    view_->setAccessibleDescription(text);
    Q_EMIT moved(text);
    return true;
}

void ChartCursor::pointTo(std::optional<double> seconds) {
    pointer_ = seconds;
    placeLine(pointerLine_, pointer_);
}

bool ChartCursor::pointerLineShown() const { return pointerLine_->isVisible(); }

void ChartCursor::place() {
    placeLine(line_, at_);
    placeLine(pointerLine_, pointer_);
}

void ChartCursor::placeLine(QGraphicsLineItem* line, std::optional<double> at) {
    if (!at) {
        line->hide();
        return;
    }
    const QChart& chart = *view_->chart();
    const QValueAxis* time = TimeAxis(chart);
    // An empty range would divide by zero below, so the line is left as it was.
    if (!time || time->max() <= time->min()) return;
    const QRectF plot = chart.plotArea();
    // With the plot's left at 50, a width of 400 and an axis from 0 to 10, a time of 2.5 lands at
    // x = 150.
    const double x = plot.left() + (*at - time->min()) / (time->max() - time->min()) * plot.width();
    // Out of range, the line is only hidden: the time is kept, and the line returns when the axis
    // covers it again.
    line->setVisible(*at >= time->min() && *at <= time->max());
    // plotArea is in the chart's coordinates but the line belongs to the scene, hence the mapping.
    line->setLine(QLineF(chart.mapToScene({x, plot.top()}), chart.mapToScene({x, plot.bottom()})));
}

}  // namespace vantrel::scope
