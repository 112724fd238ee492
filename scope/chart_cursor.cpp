/*
 * Lets a chart be read from the keyboard with two cursors, and puts each readout in the view's
 * accessible description. An event filter passes plain key presses to key, which works out a time
 * and gives it to moveTo; that stores it, places the lines and emits moved, then changed.
 * Positions are kept as times, not pixels, so place can redraw the lines when the view is resized
 * or the axis range changes.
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

// Null when the chart has no horizontal axis or the first one is not a value axis, so callers test
// the result.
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
      lines_{new QGraphicsLineItem, new QGraphicsLineItem},
      pointerLine_(new QGraphicsLineItem) {
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->setAccessibleName(QStringLiteral("Graphique des mesures"));
    view_->installEventFilter(this);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // A pen of width 0 is cosmetic: one pixel wide at any scale. Dashes mark the first cursor,
        // dots the second.
        lines_[i]->setPen(QPen(view_->palette().color(QPalette::WindowText), 0, i == 0 ? Qt::DashLine : Qt::DotLine));
        lines_[i]->setZValue(1000);
        lines_[i]->hide();
        // The scene takes ownership of the line, so it is not deleted here.
        view_->chart()->scene()->addItem(lines_[i]);
    }
    QColor pointerColour = view_->palette().color(QPalette::WindowText);
    pointerColour.setAlpha(110);
    pointerLine_->setPen(QPen(pointerColour, 0));
    pointerLine_->setZValue(999);
    pointerLine_->hide();
    view_->chart()->scene()->addItem(pointerLine_);
    connect(view_, &ChartView::resized, this, &ChartCursor::place);
    if (QValueAxis* time = TimeAxis(*view_->chart()))
        connect(time, &QValueAxis::rangeChanged, this, &ChartCursor::place);
    describe();
}

void ChartCursor::reset() {
    at_ = {};
    active_ = 0;
    for (QGraphicsLineItem* line : lines_) line->hide();
    describe();
    Q_EMIT changed();
}

// The cursor must have a position, since it is dereferenced untested.
QString ChartCursor::readoutOf(int cursor) const {
    const QString text = readout_(*at(cursor));
    return cursor == 0 ? text : QStringLiteral("Curseur 2 : ") + text;
}

void ChartCursor::describe() {
    view_->setAccessibleDescription(at(active_) ? readoutOf(active_) : ChartSummary(*view_));
}

// The cursor also becomes the active one, so the arrow keys carry on from it.
void ChartCursor::placeAt(double seconds, int cursor) {
    active_ = cursor;
    moveTo(seconds, cursor);
}

void ChartCursor::moveTo(double seconds, int cursor) {
    at_[static_cast<std::size_t>(cursor)] = seconds;
    place();
    const QString text = readoutOf(cursor);
    view_->setAccessibleDescription(text);
    Q_EMIT moved(text);
    Q_EMIT changed();
}

bool ChartCursor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        // Keypad arrows carry a modifier of their own, removed here so that they work too. With
        // Ctrl, Shift or Alt the press goes on to the view.
        const Qt::KeyboardModifiers modifiers = press->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier && key(press->key())) return true;
    } else if (watched == view_ && event->type() == QEvent::FocusIn) {
        describe();
    }
    return QObject::eventFilter(watched, event);
}

bool ChartCursor::key(int key) {
    const QValueAxis* time = TimeAxis(*view_->chart());
    if (!time) return false;
    const double from = time->min();
    const double to = time->max();
    // A hundredth of the visible range: on an axis from 0 to 10, Left takes a cursor from 5 to
    // 4.9. Zooming in makes the steps finer.
    const double step = (to - from) / 100;
    double at = 0;
    const std::optional<double> now = this->at(active_);
    switch (key) {
    case Qt::Key_1:
    case Qt::Key_2: {
        active_ = key == Qt::Key_1 ? 0 : 1;
        const QString text = this->at(active_) ? readoutOf(active_) : QStringLiteral("Curseur %1").arg(active_ + 1);
        view_->setAccessibleDescription(text);
        Q_EMIT moved(text);
        return true;
    }
    case Qt::Key_Home: at = from; break;
    case Qt::Key_End: at = to; break;
    // With no position yet, Left starts from the right edge and Right from the left edge.
    case Qt::Key_Left: at = now ? *now - step : to; break;
    case Qt::Key_Right: at = now ? *now + step : from; break;
    default: return false;
    }
    // A cursor left outside by a zoom comes back to the edge: at 12 on an axis from 0 to 10, Left
    // gives 11.9, then 10.
    moveTo(std::clamp(at, from, to), active_);
    return true;
}

void ChartCursor::pointTo(std::optional<double> seconds) {
    pointer_ = seconds;
    placeLine(pointerLine_, pointer_);
}

bool ChartCursor::pointerLineShown() const { return pointerLine_->isVisible(); }

void ChartCursor::place() {
    for (std::size_t i = 0; i < lines_.size(); ++i) placeLine(lines_[i], at_[i]);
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
    // With the plot starting at 50, 400 wide, and an axis from 0 to 10, a time of 2.5 falls at
    // 150.
    const double x = plot.left() + (*at - time->min()) / (time->max() - time->min()) * plot.width();
    line->setVisible(*at >= time->min() && *at <= time->max());
    line->setLine(QLineF(chart.mapToScene({x, plot.top()}), chart.mapToScene({x, plot.bottom()})));
}

}  // namespace vantrel::scope
