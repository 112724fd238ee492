// The chart read with the keyboard on the simulated card: the cursor's keys,
// the readout below the chart and the chart's description, which a screen
// reader speaks, all three saying the same.
#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "manual_tick_clock.h"
#include "scope/chart_cursor.h"
#include "scope/chart_view.h"
#include "scope/input_choice.h"
#include "scope/scope_program.h"

namespace vantrel::scope {

using namespace std::chrono_literals;

// Qt Test calls init() and cleanup() around each test function and each data row, so every case
// has a fresh program and window. The clock is a member of the test object and lives through them
// all: its time and its count of sleeps carry over from one case to the next.
class ChartCursorTest : public QObject {
    Q_OBJECT

    test::ManualTickClock clock_;
    HardwarePorts noPorts_;
    // Declared after the clock and the ports it is given, so it would be destroyed before them
    // even without cleanup().
    std::unique_ptr<ScopeProgram> program_;
    // Borrowed from program_, so usable only between init() and cleanup().
    ScopeWindow* window_ = nullptr;

    // Found by object name; renaming the label in the window would make findChild return null
    // here.
    QString readout() const { return window_->findChild<QLabel*>(QStringLiteral("pointeur"))->text(); }
    ChartView* chart() const { return window_->chartView(); }

private Q_SLOTS:
    void init() {
        program_ = std::make_unique<ScopeProgram>(CardChoice{true, CardFault::none, false}, noPorts_,
                                                  clock_, nullptr);
        window_ = program_->window();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }
    void cleanup() { program_.reset(); }

    // Without a cursor the description says what the chart shows and how
    // to read it; a recording names its lines there.
    void describedBeforeTheKeys() {
        QVERIFY(chart()->accessibleDescription().startsWith(QStringLiteral("Aucune entrée enregistrée.")));
        QCOMPARE(chart()->accessibleName(), QStringLiteral("Graphique des mesures"));
        QVERIFY(chart()->focusPolicy() & Qt::TabFocus);
        window_->inputChoice()->input(2)->setChecked(true);
        QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("demarrer")), Qt::LeftButton);
        // The clock has not been moved: starting is enough for the description to name the input,
        // before any later reading.
        QVERIFY(chart()->accessibleDescription().startsWith(
            QStringLiteral("Tension en volts selon le temps de EA2 (+/- 10V).")));
    }

    // Each row sends its keys in order to a chart without a cursor, then gives the expected time
    // and readout.
    void keysMoveTheCursor_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<double>("seconds");  // on a view from 0 to 10 s
        QTest::addColumn<QString>("line");     // the readout there
        // Readings from 0 to 30 ms: none past them.
        QTest::newRow("End") << QList<int>{Qt::Key_End} << 10.0
            << QStringLiteral("t = 10.000 s    EA2 : aucune mesure");
        QTest::newRow("Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0.0
            << QStringLiteral("t = 0.000 s    EA2 : 5 V");
        // The first key only places the cursor: Left gives 10.0, not 9.9, and Right below gives
        // 0.0, not 0.1.
        QTest::newRow("Left first: from the end") << QList<int>{Qt::Key_Left} << 10.0
            << QStringLiteral("t = 10.000 s    EA2 : aucune mesure");
        QTest::newRow("Right first: from the start") << QList<int>{Qt::Key_Right} << 0.0
            << QStringLiteral("t = 0.000 s    EA2 : 5 V");
        // A step is 10 s / 100 = 0.1 s, so three from the start reach 0.3 s, already past the
        // readings.
        QTest::newRow("a hundredth of the span a step")
            << QList<int>{Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 0.3
            << QStringLiteral("t = 0.300 s    EA2 : aucune mesure");
        QTest::newRow("Left stops at the start") << QList<int>{Qt::Key_Home, Qt::Key_Left} << 0.0
            << QStringLiteral("t = 0.000 s    EA2 : 5 V");
        QTest::newRow("Right stops at the end") << QList<int>{Qt::Key_End, Qt::Key_Right} << 10.0
            << QStringLiteral("t = 10.000 s    EA2 : aucune mesure");
        // Two steps back from the end: 10 - 2 x 0.1 = 9.8 s.
        QTest::newRow("back from the end") << QList<int>{Qt::Key_End, Qt::Key_Left, Qt::Key_Left} << 9.8
            << QStringLiteral("t = 9.800 s    EA2 : aucune mesure");
    }
    void keysMoveTheCursor() {
        QFETCH(QList<int>, keys);
        QFETCH(double, seconds);
        QFETCH(QString, line);
        window_->inputChoice()->input(2)->setChecked(true);
        // Taken before the start, as earlier rows have already added to the count; waiting for a
        // fixed number could succeed before this run's worker had slept.
        const int sleeps = clock_.sleeps();
        QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("demarrer")), Qt::LeftButton);
        QVERIFY(clock_.waitForSleeps(sleeps + 1));
        // The worker has taken its first reading by its first sleep; three steps of 10 ms add
        // those at 10, 20 and 30 ms. Each step returns once the worker sleeps again, so none is
        // still due.
        for (int i = 0; i < 3; ++i) QVERIFY(clock_.step(10ms));
        // Comes after the last step, so that the window is brought up to date with all four
        // readings before the keys are sent.
        window_->refresh();
        chart()->setFocus();
        for (int key : keys) QTest::keyClick(chart(), Qt::Key(key));
        ChartCursor* cursor = window_->chartCursor();
        QVERIFY(cursor->at());
        // Compared with a tolerance because tenths of a second are not exact in binary; a failure
        // prints the time found.
        QVERIFY2(std::abs(*cursor->at() - seconds) < 1e-9, qPrintable(QString::number(*cursor->at())));
        QCOMPARE(readout(), line);
        // The description must be the very text of the readout, so that a screen reader speaks
        // what is displayed.
        QCOMPARE(chart()->accessibleDescription(), line);
    }

    // Keys with a modifier are not the cursor's; "Effacer" forgets it.
    void otherKeysAndClearing() {
        window_->inputChoice()->input(2)->setChecked(true);
        auto* start = window_->findChild<QPushButton*>(QStringLiteral("demarrer"));
        QTest::mouseClick(start, Qt::LeftButton);
        chart()->setFocus();
        // Sent before any plain key, so a cursor appearing here could come only from Ctrl+End. The
        // plain End that follows shows the chart does receive keys.
        QTest::keyClick(chart(), Qt::Key_End, Qt::ControlModifier);
        QVERIFY(!window_->chartCursor()->at());
        QTest::keyClick(chart(), Qt::Key_End);
        QVERIFY(window_->chartCursor()->at());
        QTest::mouseClick(start, Qt::LeftButton);  // pause
        // Set before the click on "effacer", so that a question about discarding the readings is
        // answered by the test.
        window_->setDiscardQuestion([](const QString&) { return DiscardAnswer::discard; });
        QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("effacer")), Qt::LeftButton);
        QVERIFY(!window_->chartCursor()->at());
        // The description is back to that of a chart never recorded on, not left at the cursor's
        // last readout.
        QVERIFY(chart()->accessibleDescription().startsWith(QStringLiteral("Aucune entrée enregistrée.")));
    }
};

}  // namespace vantrel::scope

// Supplies main() with a QApplication, which the widgets need. The moc include below it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(vantrel::scope::ChartCursorTest)
#include "chart_cursor_test.moc"
