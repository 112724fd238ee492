// The Info window: its look, and opening it twice from the "i" mark.
#include <functional>
#include <memory>

#include <QtTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

#include "card/ports.h"
#include "panel_fixture.h"
#include "panel/click_label.h"
#include "panel/edit_combo.h"
#include "panel/info.h"
#include "panel/main_window.h"

using namespace vantrel;
using namespace vantrel::ui;

namespace {

using test::NameOf;

using test::WhenActive;

}  // namespace

// Drives the Info window alone for its layout, then through the main form for its opening and
// closing. Clicking Label20 runs the dialog's modal loop inside the click, so what happens in the
// open window is scripted beforehand with WhenActive and runs during that click. The script stores
// what it sees, and the checks follow once the click has returned. The dialog is created once as a
// child of the form and handed over with setInfoWindow; each opening reuses it.
class InfoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void looks() {
        TForm3 info;
        QCOMPARE(info.windowTitle(), QStringLiteral("Info"));
        QCOMPARE(info.size(), QSize(197, 52));
        QCOMPARE(info.Memo1->geometry(), QRect(0, 0, 197, 52));
        QVERIFY(info.Memo1->isReadOnly());
        QCOMPARE(info.Memo1->palette().color(QPalette::Base), QColor(0, 128, 128));
        // The number of lines is checked, not their wording.
        const QStringList lines = info.Memo1->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), 3);
        for (QTextBlock block = info.Memo1->document()->begin(); block.isValid(); block = block.next()) {
            // The mask drops the vertical flags, which alignment() may also carry.
            QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        }
        QCOMPARE(info.BitBtn1->geometry(), QRect(136, 32, 51, 15));
        QCOMPARE(info.BitBtn1->text(), QStringLiteral("OK"));
        QVERIFY(!info.BitBtn1->icon().isNull());
        QVERIFY(info.BitBtn1->isDefault());
        // The button lies over the memo.
        QVERIFY(info.children().indexOf(info.BitBtn1) > info.children().indexOf(info.Memo1));
        info.show();
        // The memo follows the window's size while the button keeps its place.
        info.resize(300, 100);
        QCOMPARE(info.Memo1->geometry(), QRect(0, 0, 300, 100));
        QCOMPARE(info.BitBtn1->pos(), QPoint(136, 32));
    }

    // Opened twice from the "i" mark: one window object, modal, focus on
    // Memo1 then Tab to OK, Escape does nothing, OK and the close box end
    // it; afterwards no activation event ran again, nothing reached the
    // card, and the focus is back where it was.
    void openTwice() {
        // Declared before the form, so that the form is destroyed first, while the recording ports
        // still exist.
        test::RecordingPorts ports;
        const ScopedPortBackend backend(ports);
        test::ReportLog reports;
        TForm1 form;
        auto* info = new TForm3(&form);
        form.setInfoWindow(info);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Gives the form a state to lose: with "7" in ComboBox1 and "0" in ComboBox2, Valeurs
        // shows 7 × 256 = 1792. The checks after both rounds expect the same three texts.
        form.ComboBox1->setFocus();
        form.ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(form.ComboBox1, QStringLiteral("7"));
        // The focus is left here, where each closing must bring it back.
        form.ComboBox2->setFocus();
        QCOMPARE(form.Valeurs->text(), QStringLiteral("1792"));

        // The defaults are failing values: a round whose script did not run cannot pass by
        // accident.
        struct Seen {
            bool modal = false;
            QString first, afterTab;
            bool openAfterEscape = false;
        } seen[2];
        QList<int> results;
        QSignalSpy infoResults(info, &QDialog::finished);

        for (int round = 0; round < 2; ++round) {
            // Armed again for each round, before the click that opens the window.
            const auto ran = WhenActive(info, [&, round] {
                Seen& s = seen[round];
                s.modal = QApplication::activeModalWidget() == info;
                s.first = NameOf(QApplication::focusWidget());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                s.afterTab = NameOf(QApplication::focusWidget());
                // QDialog normally rejects on Escape, so this checks that the window overrides
                // that.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                s.openAfterEscape = info->isVisible();
                // The two rounds end differently: OK gives Accepted, the close box gives Rejected,
                // as the recorded results confirm below.
                if (round == 0) {
                    QTest::mouseClick(info->BitBtn1, Qt::LeftButton);
                } else {
                    info->close();
                }
            });
            QTest::mouseClick(form.Label20, Qt::LeftButton);
            QVERIFY(*ran);
            QVERIFY(!info->isVisible());
            QCOMPARE(seen[round].modal, true);
            QCOMPARE(seen[round].first, QStringLiteral("Memo1"));
            QCOMPARE(seen[round].afterTab, QStringLiteral("BitBtn1"));
            QVERIFY(seen[round].openAfterEscape);
            // Retried, because the focus may return only after further events have been processed.
            QTRY_COMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox2"));
        }
        // Exactly two results also show that Escape did not finish the dialog in either round.
        QCOMPARE(infoResults.count(), 2);
        QCOMPARE(infoResults.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(infoResults.at(1).at(0).toInt(), int(QDialog::Rejected));

        // No other Info window was ever made, owned by the form or not.
        int infoWindows = 0;
        // allWidgets() also lists widgets without a parent; each TForm3 found adds 1 to the count.
        for (QWidget* widget : QApplication::allWidgets()) infoWindows += qobject_cast<TForm3*>(widget) != nullptr;
        QCOMPARE(infoWindows, 1);
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("7"));
        QCOMPARE(form.ComboBox2->currentText(), QStringLiteral("0"));
        QCOMPARE(form.Valeurs->text(), QStringLiteral("1792"));
        // Neither the typing nor the two openings touched the ports.
        QVERIFY(ports.accesses.empty());
        QVERIFY(reports.reports.isEmpty());
    }

    // Only a left click on the "i" mark opens the Info window: a press and
    // a release of the left button, both inside the mark.
    void onlyALeftClickOpens_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("openings");
        QTest::newRow("left click") << "left" << 1;
        QTest::newRow("right click") << "right" << 0;
        QTest::newRow("middle click") << "middle" << 0;
        QTest::newRow("left release outside the mark") << "outside" << 0;
    }
    void onlyALeftClickOpens() {
        QFETCH(QString, gesture);
        QFETCH(int, openings);
        test::RecordingPorts ports;
        const ScopedPortBackend backend(ports);
        TForm1 form;
        auto* info = new TForm3(&form);
        form.setInfoWindow(info);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QSignalSpy finished(info, &QDialog::finished);
        // Armed for the gestures that must not open as well: if one did open the window, accept()
        // would end the modal loop and the counts below would fail instead of the test hanging.
        const auto ran = WhenActive(info, [info] { info->accept(); });

        if (gesture == QLatin1String("outside")) {
            QTest::mousePress(form.Label20, Qt::LeftButton);
            // The position is relative to the label, so (-10, -10) lies beyond its top left
            // corner.
            QTest::mouseMove(form.Label20, QPoint(-10, -10));
            QTest::mouseRelease(form.Label20, Qt::LeftButton, {}, QPoint(-10, -10));
        } else {
            // Any gesture other than "left" or "right" falls through to the middle button.
            const Qt::MouseButton button = gesture == QLatin1String("left")    ? Qt::LeftButton
                                           : gesture == QLatin1String("right") ? Qt::RightButton
                                                                               : Qt::MiddleButton;
            QTest::mouseClick(form.Label20, button);
        }
        // An opening runs its modal loop inside the click: it has ended by now.
        QCOMPARE(finished.count(), openings);
        // Checks the same fact from the other side: the script ran exactly when an opening was
        // expected.
        QCOMPARE(*ran, openings == 1);
        QVERIFY(ports.accesses.empty());
    }
};

QTEST_MAIN(InfoTest)
#include "info_test.moc"
