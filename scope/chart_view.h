// The chart's view: tells where the pointer is, as a time on the chart.
#pragma once

#include <QChartView>

namespace vantrel::scope {

class ChartView final : public QChartView {
    Q_OBJECT
public:
    explicit ChartView(QChart* chart, QWidget* parent = nullptr);

Q_SIGNALS:
    // Seconds on the time axis under the pointer, inside the plot.
    void pointerAt(double seconds);
    void pointerLeft();
    void resized();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace vantrel::scope
