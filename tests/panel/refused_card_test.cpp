// A process that may not touch the ports, whichever backend refuses: every
// card action is reported once, "Instruction privilégiée.", under this
// program's title; the panel goes on; the close still ends the window after
// one more report. A refused access is never traced.
#include <memory>

#include <QtTest>
#include <QLineEdit>
#include <QPushButton>

#include "panel/actions/reading.h"
#include "card/hardware_ports.h"
#include "card/ports.h"
#include "panel_fixture.h"
#include "panel/main_window.h"
#include "panel/panel_program.h"
#include "panel/speed_button.h"

using namespace vantrel;
using namespace vantrel::ui;

class RefusedCardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyActionReported_data() {
        QTest::addColumn<QString>("backend");
        QTest::newRow("real ports refusing (fake)") << "fake";
        QTest::newRow("real ports, never acquired") << "hardware";
        QTest::newRow("simulated card, refused") << "simulated";
    }
    void everyActionReported() {
        QFETCH(QString, backend);
        calibre = 0;
        test::RefusingPorts refusing;
        test::RecordingPorts untouched;
        HardwarePorts hardware;  // never acquired: the refusal path only
        const ScopedPortBackend restore(CurrentPortBackend());
        test::ReportLog log;
        test::TraceFile trace;
        PanelOptions options;
        options.trace = true;
        PortBackend* real = &untouched;
        if (backend == QLatin1String("fake")) real = &refusing;
        if (backend == QLatin1String("hardware")) real = &hardware;
        if (backend == QLatin1String("simulated")) {
            options.simulation = true;
            options.fault = CardFault::refused;
        }
        PanelProgram program(options, *real, trace.file);
        TForm1& form = *program.Form1();
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto reported = [&log] { return log.reports.size(); };

        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);  // Envoi
        QCOMPARE(reported(), 1);
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);  // Remise à 0
        QCOMPARE(reported(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // selecS -> ComboBox1: inside Panel1
        QCOMPARE(reported(), 2);
        form.Valeurs->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Valeurs -> BitBtn2: leaves Panel1
        QCOMPARE(test::NameOf(QApplication::focusWidget()), QStringLiteral("BitBtn2"));
        QCOMPARE(reported(), 3);
        QTest::keyClick(form.BitBtn2, Qt::Key_Space);  // Lecture
        QCOMPARE(reported(), 4);
        QCOMPARE(form.compteur->text(), QString());
        form.Valeurs->setFocus();  // entering Panel1 does nothing
        QCOMPARE(reported(), 4);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);  // leaves Panel1, then Lecture
        QCOMPARE(reported(), 6);

        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QCOMPARE(log.texts(), QStringList(7, QStringLiteral("Instruction privilégiée.")));
        for (const test::Report& report : log.reports) QCOMPARE(report.caption, QStringLiteral("refused_card_test"));
        QCOMPARE(trace.lines(), QStringList{});
        QVERIFY(untouched.accesses.empty());
        if (real == &refusing) QCOMPARE(refusing.attempts, 7);
    }
};

QTEST_MAIN(RefusedCardTest)
#include "refused_card_test.moc"
