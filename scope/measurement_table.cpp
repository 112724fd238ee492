/*
 * Shows each input's measurements in a table of eight columns and writes the differences between
 * two cursors as one line of text. The constructor sets the headers and the keyboard's behaviour;
 * show() then fits the rows to the inputs and can be called again with new results. Numbers go
 * through Volts, Hertz and SecondsText, which keep at most four significant digits in the default
 * locale, and a missing value becomes a dash or a phrase.
 */
#include "scope/measurement_table.h"

#include <cmath>

#include <QHeaderView>
#include <QLocale>


namespace vantrel::scope {
namespace {

const QString none = QStringLiteral("—");

QString Volts(double volts) { return QLocale().toString(volts, 'g', 4) + QStringLiteral(" V"); }

QString Hertz(double hertz) { return QLocale().toString(hertz, 'g', 4) + QStringLiteral(" Hz"); }

}  // namespace

// The magnitude picks the unit and the sign is kept: 0.02 gives 20 ms, -0.00025 gives -250 µs.
// Zero is caught with the seconds, or it would fall through to µs.
QString SecondsText(double seconds) {
    const double size = std::abs(seconds);
    if (size >= 1 || size == 0) return QLocale().toString(seconds, 'g', 4) + QStringLiteral(" s");
    if (size >= 1e-3) return QLocale().toString(seconds * 1e3, 'g', 4) + QStringLiteral(" ms");
    return QLocale().toString(seconds * 1e6, 'g', 4) + QStringLiteral(" µs");
}

MeasurementTable::MeasurementTable(QWidget* parent) : QTableWidget(0, 8, parent) {
    setObjectName(QStringLiteral("mesures"));
    setAccessibleName(QStringLiteral("Mesures"));
    setHorizontalHeaderLabels({QStringLiteral("Entrée"), QStringLiteral("Minimum"), QStringLiteral("Maximum"),
                               QStringLiteral("Crête à crête"), QStringLiteral("Moyenne"), QStringLiteral("RMS"),
                               QStringLiteral("Fréquence"), QStringLiteral("Période")});
    verticalHeader()->hide();
    // Rows of one line of text: more inputs in sight.
    verticalHeader()->setDefaultSectionSize(fontMetrics().lineSpacing() + 6);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);  // Tab leaves the table for the next control
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setFocusPolicy(Qt::StrongFocus);
}

void MeasurementTable::show(const std::vector<std::pair<QString, Measurements>>& rows) {
    // Shrinking deletes the surplus rows with their items; added rows have no items yet, hence the
    // null check below.
    setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const auto& [name, m] = rows[static_cast<std::size_t>(row)];
        QStringList texts{name};
        if (m.count == 0) {
            for (int column = 1; column < 8; ++column) texts.append(column == 1 ? QStringLiteral("aucune mesure") : none);
        } else {
            texts << Volts(m.minimum) << Volts(m.maximum) << Volts(m.peakToPeak()) << Volts(m.mean) << Volts(m.rms)
                  << (m.frequency() ? Hertz(*m.frequency()) : none) << (m.period ? SecondsText(*m.period) : none);
        }
        for (int column = 0; column < 8; ++column) {
            QTableWidgetItem* item = this->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                setItem(row, column, item);
            }
            // Unchanged cells are left alone, so a repeated call signals no change for them.
            if (item->text() != texts[column]) item->setText(texts[column]);
        }
    }
}

// A place without an item gives an empty string.
QString MeasurementTable::cell(int row, int column) const {
    const QTableWidgetItem* found = item(row, column);
    return found ? found->text() : QString();
}

QString CursorDifferences(double first, const std::vector<ReadoutEntry>& atFirst, double second,
                          const std::vector<ReadoutEntry>& atSecond) {
    // Negative when the second cursor is the earlier one, and so is 1/Δt.
    const double dt = second - first;
    QString text = QStringLiteral("Δt = %1    1/Δt = %2").arg(SecondsText(dt), dt == 0 ? none : Hertz(1 / dt));
    // Entries are paired by index, so both lists must have the inputs in the same order; a longer
    // list's surplus is ignored.
    for (std::size_t i = 0; i < atFirst.size() && i < atSecond.size(); ++i) {
        const ReadoutEntry& a = atFirst[i];
        const ReadoutEntry& b = atSecond[i];
        const QString name = QString::fromStdString(InputName(a.input.channel));
        // This tests that both readings exist, not their values: a count of 0 is still a reading.
        const QString dv = a.n && b.n ? Volts(RangeVolts(*b.n, b.input.range) - RangeVolts(*a.n, a.input.range))
                                      : QStringLiteral("aucune mesure");
        text += QStringLiteral("    ΔV %1 = %2").arg(name, dv);
    }
    return text;
}

}  // namespace vantrel::scope
