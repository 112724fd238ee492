// A keyboard cursor on the chart, for whoever reads it without a pointer:
// while the chart has the focus, Left and Right move it by a hundredth of
// the time shown, Home and End to the start and the end of the time axis.
// Each move gives the readout at the cursor, which becomes the chart's
// description for a screen reader too; without a cursor the description
// says what the chart shows. A thin dashed line marks the cursor on the
// chart, and a solid one the time under the mouse pointer.
#pragma once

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

    // Seconds on the time axis, or nothing before the first key.
    std::optional<double> at() const { return at_; }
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool key(int key);
    void place();
    void placeLine(QGraphicsLineItem* line, std::optional<double> at);

    ChartView* view_;
    std::function<QString(double)> readout_;
    std::optional<double> at_;
    QGraphicsLineItem* line_;
    std::optional<double> pointer_;
    QGraphicsLineItem* pointerLine_;
};

}  // namespace vantrel::scope
