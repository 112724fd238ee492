// The panel fails safe: the outputs reset on every way it ends, and once;
// the button pair after resets the operator did not ask for and after
// failed clicks; Enter on "Lecture"; Qt's own options on the command line;
// the help's headings in French; the report's caption from the executable.
#include <csignal>
#include <vector>

#include <unistd.h>

#include <QtTest>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPushButton>

#include "card/ports.h"
#include "panel_fixture.h"
#include "support/captured_output.h"
#include "panel/edit_combo.h"
#include "panel/error_report.h"
#include "panel/help_headings.h"
#include "panel/main_window.h"
#include "panel/options.h"
#include "panel/panel_program.h"
#include "panel/safe_ending.h"
#include "panel/speed_button.h"

using namespace vantrel;
using namespace vantrel::ui;
using Outcome = ParsedOptions::Outcome;

Q_DECLARE_METATYPE(vantrel::ui::ParsedOptions::Outcome)

namespace {

const QString reset = QStringLiteral("R16 0x252 0x0000");

// The program as main builds it, on the simulated card, traced, shown.
struct Program {
    test::RecordingPorts hardware;
    ScopedPortBackend restore{hardware};
    test::ReportLog reports;
    test::TraceFile trace;
    PanelProgram program;
    TForm1& form = *program.Form1();

    explicit Program(CardFault fault = CardFault::none)
        : program(Options(fault), hardware, trace.file) {
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    static PanelOptions Options(CardFault fault) {
        PanelOptions options;
        options.simulation = true;
        options.fault = fault;
        options.trace = true;
        return options;
    }
    qsizetype resets() const { return trace.lines().count(reset); }
};

}  // namespace

class FailSafeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- The end ---------------------------------------------------------

    // Each signal closes the window as a close would: one reset, after the
    // send, and none more when the process then exits.
    void signalClosesTheWindow_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalClosesTheWindow() {
        QFETCH(int, signal);
        Program p;
        SafeEnding ending(p.form);
        QTest::mouseClick(p.form.SpeedButton1, Qt::LeftButton);

        QCOMPARE(std::raise(signal), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!p.form.isVisible(), 5000);
        ending.resetUnlessDone();  // what exit() runs
        QCOMPARE(p.trace.lines(), (QStringList{"W16 0x250 0x0000", "W8 0x251 0x00", reset}));
        QVERIFY(p.reports.reports.isEmpty());
    }

    // An end that bypasses the window (exit() from the toolkit) resets once;
    // so does an event loop that ends without the window's close; a close
    // after them is the operator's and resets as always.
    void lastResortResetsOnce() {
        {
            Program p;
            SafeEnding ending(p.form);
            ending.resetUnlessDone();
            ending.resetUnlessDone();
            QCOMPARE(p.trace.lines(), QStringList{reset});
        }
        Program p;
        SafeEnding ending(p.form);
        QMetaObject::invokeMethod(qApp, "aboutToQuit");
        ending.resetUnlessDone();
        QCOMPARE(p.trace.lines(), QStringList{reset});
    }

    // A close whose reset was refused leaves the reset to the last resort,
    // which tries once more (and writes its own refusal out).
    void refusedCloseResetIsTriedAgainAtTheEnd() {
        Program p(CardFault::refused);
        SafeEnding ending(p.form);
        QVERIFY(p.form.close());
        QCOMPARE(p.reports.reports.size(), 1);
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        test::CapturedOutput err;
        dup2(fileno(err.file()), STDERR_FILENO);
        ending.resetUnlessDone();
        ending.resetUnlessDone();
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        QCOMPARE(QString::fromStdString(err.text()),
                 QStringLiteral("vantrel-panel : remise à 0 des sorties impossible : Instruction privilégiée\n"));
    }

    // The end of the session closes the window: one reset, none more at exit.
    void sessionEndClosesTheWindow() {
        Program p;
        SafeEnding ending(p.form);
        ending.endWithSession();
        QVERIFY(!p.form.isVisible());
        ending.resetUnlessDone();
        QCOMPARE(p.trace.lines(), QStringList{reset});
    }

    // Nobody may be there to answer a box at the end: a refused reset is
    // written out, and the window closes.
    void refusedResetAtTheEndShowsNoBox() {
        Program p(CardFault::refused);
        SafeEnding ending(p.form);
        ending.endBySignal(SIGTERM);
        QVERIFY(!p.form.isVisible());
        QCOMPARE(p.reports.reports.size(), 0);
    }

    // The self-test has no event loop: a signal waits for the end of it
    // (and its final reset), then ends the program as before.
    void signalsHeldDuringTheSelfTest() {
        static volatile std::sig_atomic_t received = 0;
        struct sigaction counting = {};
        struct sigaction previous = {};
        counting.sa_handler = [](int) { received = 1; };
        sigemptyset(&counting.sa_mask);
        sigaction(SIGTERM, &counting, &previous);
        {
            const EndingSignalsHeld held;
            QCOMPARE(std::raise(SIGTERM), 0);
            QCOMPARE(int(received), 0);
        }
        QCOMPARE(int(received), 1);
        sigaction(SIGTERM, &previous, nullptr);
    }

    // --- The button pair ---------------------------------------------------

    // After a reset the operator did not ask for, "Remise à 0" is down;
    // after a failed click, the pair is as it was before the press.
    void pairShowsWhatTheOutputsDo_data() {
        QTest::addColumn<QString>("steps");  // E: Envoi, R: Remise, L: Lecture, X: no digit, F: refused
        QTest::addColumn<QString>("down");   // "Envoi" or "Remise"
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("reports");
        QTest::newRow("send, then the focus leaves the output side") << "EL" << "Remise" << 1 << 0;
        QTest::newRow("send stays shown while the focus stays") << "E" << "Envoi" << 1 << 0;
        QTest::newRow("incomplete value at start") << "XE" << "Remise" << 0 << 1;
        QTest::newRow("incomplete value after a send") << "EXE" << "Envoi" << 1 << 1;
        QTest::newRow("refused send at start") << "FE" << "Remise" << 0 << 1;
        QTest::newRow("refused reset after a send") << "EFR" << "Envoi" << 1 << 1;
        QTest::newRow("Envoi down sends again") << "EE" << "Envoi" << 2 << 0;
    }
    void pairShowsWhatTheOutputsDo() {
        QFETCH(QString, steps);
        QFETCH(QString, down);
        QFETCH(int, sends);
        QFETCH(int, reports);
        test::RecordingPorts ports;
        test::RefusingPorts refusing;
        ScopedPortBackend backend(ports);
        test::ReportLog log;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const QChar step : steps) {
            switch (step.unicode()) {
            case u'E': QTest::mouseClick(form.SpeedButton1, Qt::LeftButton); break;
            case u'R': QTest::mouseClick(form.SpeedButton2, Qt::LeftButton); break;
            case u'L': QTest::mouseClick(form.BitBtn2, Qt::LeftButton); break;
            case u'X':
                form.ComboBox2->setFocus();
                form.ComboBox2->lineEdit()->selectAll();
                QTest::keyClicks(form.ComboBox2, QStringLiteral("x"));
                break;
            case u'F': UsePortBackend(refusing); break;
            }
        }
        QCOMPARE(test::Trace(ports).count(QStringLiteral("W8 0x251 0x00")), sends);
        QCOMPARE(form.SpeedButton1->isChecked(), down == QLatin1String("Envoi"));
        QCOMPARE(form.SpeedButton2->isChecked(), down == QLatin1String("Remise"));
        QCOMPARE(log.reports.size(), reports);
    }

    // --- Keys --------------------------------------------------------------

    // Enter and Return click the focused "Lecture", as Space does; they do
    // nothing to it while another control has the focus.
    void enterClicksTheFocusedReadingButton_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("readings");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 1;
        QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true << 1;
        QTest::newRow("Return, focus on coeffa") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 0;
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << 0;
    }
    void enterClicksTheFocusedReadingButton() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, focused);
        QFETCH(int, readings);
        Program p;
        QWidget* target = focused ? static_cast<QWidget*>(p.form.BitBtn2) : p.form.coeffa;
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(p.trace.lines().count(QStringLiteral("W16 0x256 0x0000")), readings);
        QCOMPARE(p.form.compteur->text().isEmpty(), readings == 0);
    }

    // --- The command line --------------------------------------------------

    void toolkitOptionsAreLeftToQt_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("simulation");
        QTest::addColumn<QString>("error");
        using L = QStringList;
        // The shared table is in tests/launch: one row through the panel.
        QTest::newRow("-platform offscreen") << L{"-platform", "offscreen", "--simulation"} << Outcome::run
                                             << true << "";
    }
    void toolkitOptionsAreLeftToQt() {
        QFETCH(QStringList, arguments);
        QFETCH(Outcome, outcome);
        QFETCH(bool, simulation);
        QFETCH(QString, error);
        arguments.prepend(QStringLiteral("vantrel-panel"));
        const ParsedOptions parsed = ParseOptions(arguments);
        QCOMPARE(parsed.outcome, outcome);
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        if (outcome == Outcome::run) QCOMPARE(parsed.options.simulation, simulation);
    }

    // The help Qt writes: French headings, whatever Qt's own translations.
    void helpHeadingsInFrench() {
        FrenchHelpHeadings headings;
        QCoreApplication::installTranslator(&headings);
        QCommandLineParser parser;
        DeclareOptions(parser);
        const QString help = parser.helpText();
        QCoreApplication::removeTranslator(&headings);
        QVERIFY2(help.startsWith(QLatin1String("Utilisation : ")), qPrintable(help));
        QVERIFY2(help.contains(QLatin1String("\nOptions :\n")), qPrintable(help));
        QVERIFY2(!help.contains(QLatin1String("Usage")), qPrintable(help));
    }

    // The caption comes from the executable's file, not from argv[0]
    // (".lanceur" here, see main).
    void captionFromTheExecutable() {
        QCOMPARE(QCoreApplication::arguments().value(0), QStringLiteral(".lanceur"));
        test::ReportLog log;
        ReportFailure(QStringLiteral("essai"));
        QCOMPARE(log.reports.size(), 1);
        QCOMPARE(log.reports[0].caption, QStringLiteral("fail_safe_test"));
    }
};

// Started under the name ".lanceur", as a launcher may start the panel.
int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    char launcher[] = ".lanceur";
    arguments[0] = launcher;
    QApplication application(argc, arguments.data());
    FailSafeTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, arguments.data());
}

#include "fail_safe_test.moc"
