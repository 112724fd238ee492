/*
 * Plots one held input against another. offer() fills both boxes from a recording, and draw()
 * walks the two chosen inputs' rings together, pairs the readings that have equal times and
 * replaces the curve. A box's index is also the input's position in the recording, so draw() must
 * be given the recording last offered. Choosing another input only raises changed(); the view
 * keeps no recording and redraws when its owner calls draw().
 */
#include "scope/xy_view.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include "card/ranges.h"
#include "scope/input_choice.h"

namespace vantrel::scope {

XyView::XyView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vueXY"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* choice = new QHBoxLayout;
    x_ = new QComboBox(this);
    x_->setObjectName(QStringLiteral("entreeX"));
    x_->setAccessibleName(QStringLiteral("Entrée en X"));
    y_ = new QComboBox(this);
    y_->setObjectName(QStringLiteral("entreeY"));
    y_->setAccessibleName(QStringLiteral("Entrée en Y"));
    auto* xLabel = new QLabel(QStringLiteral("X :"), this);
    xLabel->setBuddy(x_);
    auto* yLabel = new QLabel(QStringLiteral("Y :"), this);
    yLabel->setBuddy(y_);
    choice->addWidget(xLabel);
    choice->addWidget(x_);
    choice->addWidget(yLabel);
    choice->addWidget(y_);
    choice->addStretch(1);
    column->addLayout(choice);
    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setLocalizeNumbers(true);
    chart_->legend()->hide();
    xAxis_ = new QValueAxis(chart_);
    yAxis_ = new QValueAxis(chart_);
    chart_->addAxis(xAxis_, Qt::AlignBottom);
    chart_->addAxis(yAxis_, Qt::AlignLeft);
    curve_ = new QLineSeries(chart_);
    chart_->addSeries(curve_);
    // The series and both axes must already belong to the chart for attaching to work; the curve
    // then follows the axes' ranges.
    curve_->attachAxis(xAxis_);
    curve_->attachAxis(yAxis_);
    // The chart view takes ownership of the chart.
    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("graphiqueXY"));
    view_->setAccessibleName(QStringLiteral("Graphique XY"));
    view_->setMinimumSize(320, 240);
    column->addWidget(view_, 1);
    for (QComboBox* box : {x_, y_}) connect(box, &QComboBox::currentIndexChanged, this, &XyView::changed);
    offer(nullptr);
}

void XyView::offer(const Recording* recording) {
    for (QComboBox* box : {x_, y_}) {
        // Keeps clear() and addItem() from raising changed() while the boxes are half filled. The
        // block ends with each pass, so selecting the second input below does raise it.
        const QSignalBlocker quiet(box);
        box->clear();
        if (recording)
            for (const InputChoice& input : recording->inputs())
                box->addItem(QString::fromStdString(InputName(input.channel)));
    }
    // The second input against the first, as a curve tracer has them.
    if (y_->count() > 1) y_->setCurrentIndex(1);
    curve_->clear();
    view_->setAccessibleDescription(QStringLiteral("Aucune entrée enregistrée"));
}

void XyView::draw(const Recording& recording, std::int64_t from, std::int64_t end) {
    const int xi = x_->currentIndex();
    const int yi = y_->currentIndex();
    // Empty boxes have index -1, which must not reach the lookups below.
    if (xi < 0 || yi < 0) return;
    const InputChoice xInput = recording.inputs()[static_cast<std::size_t>(xi)];
    const InputChoice yInput = recording.inputs()[static_cast<std::size_t>(yi)];
    const InputRing& xs = recording.ring(static_cast<std::size_t>(xi));
    const InputRing& ys = recording.ring(static_cast<std::size_t>(yi));
    // Each tick's two readings share its time.
    std::size_t i = xs.firstAtOrAfter(from);
    std::size_t j = ys.firstAtOrAfter(from);
    // The +1 makes the end inclusive: a reading at exactly `end` is drawn.
    const std::size_t iEnd = xs.firstAtOrAfter(end + 1);
    QList<QPointF> points;
    while (i < iEnd && j < ys.size()) {
        // Relies on times ascending in both rings. With x at 10, 20, 30 and y at 20, 30, the
        // reading at 10 is skipped and two points result.
        if (xs[i].time < ys[j].time) {
            ++i;
        } else if (ys[j].time < xs[i].time) {
            ++j;
        } else {
            points.append({RangeVolts(xs[i].n, xInput.range), RangeVolts(ys[j].n, yInput.range)});
            ++i, ++j;
        }
    }
    // The oldest points are at the front: of 25,000 the first 5,000 go.
    if (static_cast<std::size_t>(points.size()) > mostPoints) points.remove(0, points.size() - static_cast<qsizetype>(mostPoints));
    curve_->replace(points);
    const QString xName = x_->currentText();
    const QString yName = y_->currentText();
    xAxis_->setTitleText(QStringLiteral("%1 (V)").arg(xName));
    yAxis_->setTitleText(QStringLiteral("%1 (V)").arg(yName));
    // The axes span each input's full range, not the data, so the scale stays still between
    // redraws.
    xAxis_->setRange(-rangeFullScales[xInput.range], rangeFullScales[xInput.range]);
    yAxis_->setRange(-rangeFullScales[yInput.range], rangeFullScales[yInput.range]);
    view_->setAccessibleDescription(
        QStringLiteral("%1 en volts selon %2 en volts, %3 points").arg(yName, xName).arg(points.size()));
}

}  // namespace vantrel::scope
