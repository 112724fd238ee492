// Two cursors on the chart, by keyboard and by mouse: while the chart has
// the focus, 1 and 2 choose the cursor the keys move (the first at the
// start), Left and Right move it by a hundredth of the time shown, Home and
// End to the start and the end of the time axis; a left click places the
// first, a right click (or Shift and a left click) the second.
// Each move gives the readout at the cursor ("Curseur 2 : " before the
// second's), which becomes the chart's description for a screen reader
// too; without a cursor the description says what the chart shows. A thin
// dashed line marks the first cursor on the chart, a dotted one the second,
// and a solid one the time under the mouse pointer.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

class QGraphicsLineItem;

namespace vantrel::scope {

class ChartView;

class ChartCursor final : public QObject {
    Q_OBJECT
public:
    // readout: the line for a time on the chart.
    ChartCursor(ChartView* view, std::function<QString(double seconds)> readout);

    // Seconds on the time axis of a cursor (0 or 1), or nothing before it
    // is placed.
    std::optional<double> at(int cursor = 0) const { return at_[static_cast<std::size_t>(cursor)]; }
    // The cursor the keys move.
    int active() const { return active_; }
    // Places a cursor (a click).
    void placeAt(double seconds, int cursor);
    // Forgets the cursor (the chart was cleared).
    void reset();
    // Describes the chart again: the readout at the cursor, or what it shows.
    void describe();
    // The time under the mouse pointer, or nothing once it has left.
    void pointTo(std::optional<double> seconds);
    std::optional<double> pointer() const { return pointer_; }
    bool pointerLineShown() const;

Q_SIGNALS:
    // The readout at the cursor, after each move.
    void moved(const QString& readout);
    // Either cursor placed, moved or forgotten.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool key(int key);
    void place();
    void placeLine(QGraphicsLineItem* line, std::optional<double> at);
    void moveTo(double seconds, int cursor);
    QString readoutOf(int cursor) const;

    ChartView* view_;
    std::function<QString(double)> readout_;
    std::array<std::optional<double>, 2> at_;
    int active_ = 0;
    std::array<QGraphicsLineItem*, 2> lines_;
    std::optional<double> pointer_;
    QGraphicsLineItem* pointerLine_;
};

}  // namespace vantrel::scope
