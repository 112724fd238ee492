// The chart's view: tells where the pointer is, as a time on the chart,
// when the pointer moves and again whenever the chart has scrolled under it;
// tells a click in the plot (the cursors), the wheel and the keys + and −
// (zoom in time), Page Up and Page Down (moving the time shown).
#pragma once

#include <optional>

#include <QChartView>

namespace vantrel::scope {

class ChartView final : public QChartView {
    Q_OBJECT
public:
    explicit ChartView(QChart* chart, QWidget* parent = nullptr);

    // Tells again what is under the pointer, after the axes have moved.
    void repoint();

Q_SIGNALS:
    // Seconds on the time axis under the pointer, inside the plot.
    void pointerAt(double seconds);
    void pointerLeft();
    void resized();
    // A click in the plot: the left button for the first cursor, any other
    // (or the left with Shift) for the second.
    void clickedAt(double seconds, int cursor);
    // factor < 1 narrows the time shown, around `at` seconds when given.
    void zoomAsked(double factor, std::optional<double> at);
    // A move of the time shown, in fractions of it (+ later, − earlier).
    void panAsked(double fraction);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<double> secondsAt(QPoint inViewport) const;
    std::optional<QPoint> pointer_;  // in the viewport, while over it
};

}  // namespace vantrel::scope
