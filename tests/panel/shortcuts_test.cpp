// The main window's keys on a recording card: where the focus is after each
// and what reaches the card. Alt+E and Alt+R click their buttons without
// taking the focus; Alt+C takes it to the range selector, and from the
// output side that resets the outputs as a click there does; Tab and
// Shift+Tab from the range selector go on to "Lecture" and back to Valeurs.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "card/ports.h"
#include "panel/edit_combo.h"
#include "panel/main_window.h"
#include "panel/shortcuts.h"
#include "panel/speed_button.h"
#include "panel_fixture.h"

using namespace vantrel;
using namespace vantrel::ui;

namespace {

// The panel on a recording card, shown and active, reports logged.
struct ShownPanel {
    test::RecordingPorts ports;
    ScopedPortBackend backend{ports};
    test::ReportLog reports;
    TForm1 form;

    ShownPanel() {
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
};

}  // namespace

class ShortcutsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keys_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QList<QKeySequence>>("keys");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("accesses");
        const QString reset = QStringLiteral("R16 0x252 0x0000");
        const QStringList send{QStringLiteral("W16 0x250 0x0000"), QStringLiteral("W8 0x251 0x00")};
        const QKeySequence tab(Qt::Key_Tab), backTab(Qt::SHIFT | Qt::Key_Backtab);
        QTest::newRow("send, focus on a digit") << "ComboBox2" << QList{sendKey} << "ComboBox2" << send;
        QTest::newRow("send, focus on the input side") << "coeffa" << QList{sendKey} << "coeffa" << send;
        QTest::newRow("reset, focus on a digit") << "ComboBox2" << QList{resetKey} << "ComboBox2"
                                                  << QStringList{reset};
        QTest::newRow("range from the output side") << "selecS" << QList{rangeKey} << "ComboBox3"
                                                     << QStringList{reset};
        QTest::newRow("range from the input side") << "SelecV" << QList{rangeKey} << "ComboBox3"
                                                    << QStringList{};
        QTest::newRow("Tab from the range") << "SelecV" << QList{rangeKey, tab} << "BitBtn2" << QStringList{};
        QTest::newRow("Shift+Tab from the range") << "SelecV" << QList{rangeKey, backTab} << "Valeurs"
                                                  << QStringList{};
    }
    void keys() {
        QFETCH(QString, from);
        QFETCH(QList<QKeySequence>, keys);
        QFETCH(QString, to);
        QFETCH(QStringList, accesses);
        ShownPanel panel;
        panel.form.findChild<QWidget*>(from)->setFocus();
        panel.ports.accesses.clear();
        for (const QKeySequence& key : keys) QTest::keySequence(&panel.form, key);
        // A button's shortcut clicks it a moment later, as its animation ends.
        QTRY_COMPARE(test::Trace(panel.ports), accesses);
        QTest::qWait(150);
        QCOMPARE(test::Trace(panel.ports), accesses);
        QCOMPARE(test::NameOf(QApplication::focusWidget()), to);
        QCOMPARE(panel.reports.texts(), QStringList{});
    }

    // The pair shows the last key's button down, as after a click.
    void pairFollowsTheKeys() {
        ShownPanel panel;
        TForm1& form = panel.form;
        QTest::keySequence(&form, sendKey);
        QTRY_VERIFY(form.SpeedButton1->isChecked());
        QVERIFY(!form.SpeedButton2->isChecked());
        QTest::keySequence(&form, resetKey);
        QTRY_VERIFY(form.SpeedButton2->isChecked());
        QVERIFY(!form.SpeedButton1->isChecked());
    }
};

QTEST_MAIN(ShortcutsTest)
#include "shortcuts_test.moc"
