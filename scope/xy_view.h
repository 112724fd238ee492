// The XY view: one input held against another, each tick's two readings a
// point, over the time the chart shows (the newest 20 000 ticks at most).
// With SA1 driving a ramp into a device and EA0 and EA1 across it, EA1
// against EA0 traces the device's curve.
#pragma once

#include <cstdint>

#include <QWidget>

#include "scope/recording.h"

class QChart;
class QChartView;
class QComboBox;
class QLineSeries;
class QValueAxis;

namespace vantrel::scope {

class XyView final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t mostPoints = 20'000;

    explicit XyView(QWidget* parent = nullptr);

    // The inputs of a new recording (none: cleared).
    void offer(const Recording* recording);
    // Draws the ticks from `from` to `end` (nanoseconds).
    void draw(const Recording& recording, std::int64_t from, std::int64_t end);

    QComboBox* xInput() const { return x_; }
    QComboBox* yInput() const { return y_; }
    QLineSeries* curve() const { return curve_; }
    QValueAxis* xAxis() const { return xAxis_; }
    QValueAxis* yAxis() const { return yAxis_; }

Q_SIGNALS:
    void changed();

private:
    QComboBox* x_;
    QComboBox* y_;
    QChart* chart_;
    QChartView* view_;
    QLineSeries* curve_;
    QValueAxis* xAxis_;
    QValueAxis* yAxis_;
};

}  // namespace vantrel::scope
