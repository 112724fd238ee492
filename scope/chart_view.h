// The chart's view: tells where the pointer is, as a time on the chart,
// when the pointer moves and again whenever the chart has scrolled under it.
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

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QPoint> pointer_;  // in the viewport, while over it
};

}  // namespace vantrel::scope
