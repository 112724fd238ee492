// Start-up and shut-down: the command line, the backend the panel runs on,
// the windows in their order, nothing on the card until the operator acts,
// and the one reset read of the close.
#include <cstdio>

#include <QtTest>

#include "card/ports.h"
#include "launch/program_start.h"
#include "panel_fixture.h"
#include "panel/click_label.h"
#include "panel/edit_combo.h"
#include "panel/info.h"
#include "panel/main_window.h"
#include "panel/options.h"
#include "panel/panel_program.h"
#include "panel/speed_button.h"

using namespace vantrel;
using namespace vantrel::ui;
using Outcome = ParsedOptions::Outcome;

Q_DECLARE_METATYPE(vantrel::CardFault)
Q_DECLARE_METATYPE(vantrel::ui::ParsedOptions::Outcome)

namespace {

// What a trace file holds, line by line.
using test::TraceFile;

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void options_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("simulation");
        QTest::addColumn<CardFault>("fault");
        QTest::addColumn<bool>("trace");
        QTest::addColumn<QString>("error");
        using L = QStringList;
        // The shared table is in tests/launch: one row of the panel's own.
        QTest::newRow("refused, value apart") << L{"--fault", "refused", "--simulation", "--trace"}
                                              << Outcome::run << true << CardFault::refused << true << "";
    }
    void options() {
        QFETCH(QStringList, arguments);
        QFETCH(Outcome, outcome);
        QFETCH(bool, simulation);
        QFETCH(CardFault, fault);
        QFETCH(bool, trace);
        QFETCH(QString, error);
        arguments.prepend(QStringLiteral("vantrel-panel"));
        const ParsedOptions parsed = ParseOptions(arguments);
        QCOMPARE(parsed.outcome, outcome);
        if (outcome == Outcome::error) {
            QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
            return;
        }
        if (outcome != Outcome::run) return;
        QCOMPARE(parsed.options.simulation, simulation);
        QCOMPARE(parsed.options.fault, fault);
        QCOMPARE(parsed.options.trace, trace);
    }

    // Form1 first, Form3 after it and hidden; the simulated card is marked
    // in the caption; showing and activating the panel touches no port.
    void startUpTouchesNothing_data() {
        QTest::addColumn<bool>("simulation");
        QTest::addColumn<QString>("caption");
        QTest::newRow("real card") << false << "Convertisseurs de la carte Vantrel";
        QTest::newRow("simulated card") << true << "Convertisseurs de la carte Vantrel (simulation)";
    }
    void startUpTouchesNothing() {
        QFETCH(bool, simulation);
        QFETCH(QString, caption);
        test::RecordingPorts hardware;
        const ScopedPortBackend restore(hardware);
        TraceFile trace;
        PanelOptions options;
        options.simulation = simulation;
        options.trace = true;
        PanelProgram program(options, hardware, trace.file);

        QCOMPARE(program.Form1()->windowTitle(), caption);
        QCOMPARE(program.Form3()->parentWidget(), program.Form1());
        QVERIFY(!program.Form3()->isVisible());
        QCOMPARE(&CurrentPortBackend(), &program.backend());
        QCOMPARE(program.simulatedCard() != nullptr, simulation);

        program.Form1()->show();
        QVERIFY(QTest::qWaitForWindowActive(program.Form1()));
        QCOMPARE(program.Form1()->ComboBox1->currentText(), QStringLiteral("0"));
        QVERIFY(hardware.accesses.empty());
        QCOMPARE(trace.lines(), QStringList{});
        QVERIFY(!program.Form3()->isVisible());
    }

    // The Info window is built once Form1 has painted, and only once, even
    // when it was asked for before; the "i" mark then opens it.
    void infoWindowWaitsForTheFirstPaint_data() {
        QTest::addColumn<bool>("askedEarly");
        QTest::newRow("built after the paint") << false;
        QTest::newRow("asked for before the paint") << true;
    }
    void infoWindowWaitsForTheFirstPaint() {
        QFETCH(bool, askedEarly);
        test::RecordingPorts hardware;
        const ScopedPortBackend restore(hardware);
        TraceFile trace;
        PanelOptions options;
        options.simulation = true;
        PanelProgram program(options, hardware, trace.file);
        TForm1* form = program.Form1();
        if (askedEarly) program.Form3();
        QCOMPARE(form->findChildren<TForm3*>().size(), askedEarly ? 1 : 0);

        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTRY_VERIFY(form->infoWindow() != nullptr);
        QCoreApplication::processEvents();
        QCOMPARE(form->findChildren<TForm3*>().size(), 1);
        QCOMPARE(form->infoWindow(), program.Form3());

        bool opened = false;
        test::WhenActive(program.Form3(), [&] {
            opened = true;
            program.Form3()->accept();
        });
        QTest::mouseClick(form->Label20, Qt::LeftButton);
        QVERIFY(opened);
    }

    // The close issues exactly one reset read, whatever the button pair
    // shows, on the real card as on the simulated one, through the trace.
    void closeResetsOnce_data() {
        QTest::addColumn<bool>("simulation");
        QTest::addColumn<bool>("sendFirst");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("right after start") << false << false << QStringList{"R16 0x252 0x0000"};
        QTest::newRow("with Envoi down")
            << false << true << QStringList{"W16 0x250 0x0000", "W8 0x251 0x00", "R16 0x252 0x0000"};
        QTest::newRow("simulated card") << true << false << QStringList{"R16 0x252 0x0000"};
    }
    void closeResetsOnce() {
        QFETCH(bool, simulation);
        QFETCH(bool, sendFirst);
        QFETCH(QStringList, expected);
        test::RecordingPorts hardware;
        const ScopedPortBackend restore(hardware);
        test::ReportLog log;
        TraceFile trace;
        PanelOptions options;
        options.simulation = simulation;
        options.trace = true;
        PanelProgram program(options, hardware, trace.file);
        TForm1* form = program.Form1();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form));
        if (sendFirst) QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);

        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QCOMPARE(trace.lines(), expected);
        QCOMPARE(log.reports.size(), 0);
    }

    // The toolkit's own texts (the edit fields' context menu, for one) are
    // French like the rest of the panel.
    void toolkitTextsInFrench() {
        QTranslator translator;
        launch::UseFrenchToolkitTexts(translator);
        const auto remove = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("Cop&ier"));
    }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
