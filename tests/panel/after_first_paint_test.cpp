// AfterFirstPaint: the work waits for the window's first paint, runs once,
// and never runs for a window that goes away first.
#include <QTest>
#include <QWidget>

#include "panel/after_first_paint.h"

namespace vantrel::ui {

class AfterFirstPaintTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void notRunWhileHiddenThenOnceOnShow() {
        QWidget window;
        int runs = 0;
        AfterFirstPaint(&window, [&runs] { ++runs; });
        QTest::qWait(100);
        QCOMPARE(runs, 0);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        window.repaint();
        window.hide();
        window.show();
        QTest::qWait(100);
        QCOMPARE(runs, 1);
    }

    void neverRunForAWindowThatGoesFirst_data() {
        QTest::addColumn<bool>("painted");
        QTest::newRow("jamais peinte") << false;
        QTest::newRow("détruite juste après sa peinture") << true;
    }
    void neverRunForAWindowThatGoesFirst() {
        QFETCH(bool, painted);
        int runs = 0;
        auto* window = new QWidget;
        AfterFirstPaint(window, [&runs] { ++runs; });
        if (painted) {
            window->show();
            window->repaint();  // the work is now queued behind the paint
        }
        delete window;
        QTest::qWait(100);
        QCOMPARE(runs, 0);
    }
};

}  // namespace vantrel::ui

QTEST_MAIN(vantrel::ui::AfterFirstPaintTest)
#include "after_first_paint_test.moc"
