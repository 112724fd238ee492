// The measurements of each input shown, as a table a screen reader reads
// cell by cell with its headers: one row an input; its minimum, maximum,
// peak to peak, mean, RMS, frequency and period, in the locale's numbers.
// Also the differences between the two cursors, as one line of text.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QTableWidget>

#include "scope/measurements.h"
#include "scope/readout.h"

namespace vantrel::scope {

class MeasurementTable final : public QTableWidget {
    Q_OBJECT
public:
    explicit MeasurementTable(QWidget* parent = nullptr);

    // One row an input: its name and its measurements.
    void show(const std::vector<std::pair<QString, Measurements>>& rows);
    // The text of a cell, as read ("-2,5 V", "50 Hz", "—" for none).
    QString cell(int row, int column) const;
};

// "Δt = 0,250 s    1/Δt = 4 Hz    ΔV EA0 = 1,25 V    ΔV EA3 = aucune mesure"
// between two cursors' times and readings.
QString CursorDifferences(double first, const std::vector<ReadoutEntry>& atFirst, double second,
                          const std::vector<ReadoutEntry>& atSecond);

// Seconds written shortly in s, ms or µs: "20 ms".
QString SecondsText(double seconds);

}  // namespace vantrel::scope
