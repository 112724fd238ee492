// The error report: its caption and text rules, and what a failing handler
// leaves undone.
#include <stdexcept>

#include <QtTest>
#include <QAbstractButton>
#include <QMessageBox>

#include "card/failures.h"
#include "panel_fixture.h"
#include "panel/error_report.h"

using namespace vantrel;
using namespace vantrel::ui;

// Checks how a failure becomes a report, from the two pure text functions up to the box on screen.
// The table tests call ProgramTitle and ReportText directly; the others raise or report a failure
// and look at what reaches the current reporter. That reporter is shared by the whole program, so
// a test that replaces it by hand puts the previous one back before its checks. The last two tests
// cover the moment of the report: held back while a mouse button is down, immediate otherwise.
class ErrorReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programTitle_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        // The first character stays as it is and the rest is lowered, so the inner capital D is
        // lost.
        QTest::newRow("extension cut, rest lower case") << "AbcDef.exe" << "Abcdef";
        QTest::newRow("folder dropped, first character kept") << "/usr/local/bin/vantrel-panel"
                                                              << "vantrel-panel";
        // Cutting at the last full stop instead would give "Panel.v2".
        QTest::newRow("cut at the first full stop") << "C:/Outils/PANEL.V2.EXE" << "Panel";
        QTest::newRow("first character kept as it is") << "pANEL" << "panel";
        QTest::newRow("dot in a folder is not the name's") << "/opt/v1.2/Outil" << "Outil";
        QTest::newRow("non-ASCII lowered") << "ÉCRAN.exe" << "Écran";
        // The cut falls before the first character, so nothing is left and the title is empty.
        QTest::newRow("name starting with a full stop") << "/tmp/.panel" << "";
    }
    void programTitle() {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(ProgramTitle(executable), title);
    }

    void reportText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("privileged instruction") << "Instruction privilégiée" << "Instruction privilégiée.";
        QTest::newRow("overflow") << "Débordement en virgule flottante"
                                  << "Débordement en virgule flottante.";
        QTest::newRow("ends with a full stop") << "Fin." << "Fin.";
        QTest::newRow("ends with a digit") << "Code 7" << "Code 7.";
        // A full stop is added when the last character sorts after it. The closing bracket (0x29)
        // and the comma (0x2C) come before the full stop (0x2E) and get none; the slash (0x2F),
        // digits and letters come after it and do.
        QTest::newRow("ends with a closing bracket, before the full stop") << "(voir)" << "(voir)";
        QTest::newRow("ends with a comma, before the full stop") << "a," << "a,";
        QTest::newRow("ends with a slash, after the full stop") << "a/" << "a/.";
        QTest::newRow("ends with an accented letter") << "Passé" << "Passé.";
        // In UTF-16 this sign is a surrogate pair; its last unit, 0xDD1E, also sorts after the
        // full stop.
        QTest::newRow("ends beyond the basic plane") << "Note 𝄞" << "Note 𝄞.";
        // There is no last character to compare, and the text stays empty.
        QTest::newRow("empty") << "" << "";
    }
    void reportText() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(ReportText(message), text);
    }

    // A failing handler runs once, up to its failure; the report comes
    // after the steps it made, under this program's title, and is the only
    // one; the next handler runs normally and reports nothing.
    void guardedHandlerStopsAtTheFailure() {
        QStringList events;
        // Writes into the same list as the steps, so the final comparison proves the order of
        // steps and report, not just their presence.
        const Reporter previous = SetReporter([&events](const QString& caption, const QString& text) {
            events << caption + u'|' + text;
        });
        auto step = [&events](const char* name, bool fails) {
            // Noted before the throw, so the failing step appears in the list too.
            events << QString::fromUtf8(name);
            if (fails) throw EPrivilege();
        };
        const bool ended = RunGuarded([&] {
            step("avant", false);
            step("accès", true);
            step("après", false);
        });
        const bool nextEnded = RunGuarded([&] { step("suivant", false); });
        // Restored before the checks: a failed QVERIFY returns at once and would leave a reporter
        // that refers to the destroyed events list.
        SetReporter(previous);
        QVERIFY(!ended);
        QVERIFY(nextEnded);
        // "après" is missing because the failure ended the first handler, and the single report
        // stands before "suivant".
        QCOMPARE(events, (QStringList{"avant", "accès", "error_report_test|Instruction privilégiée.",
                                      "suivant"}));
    }

    void anyFailureIsReported_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The kind selects what the handler throws: 0 a panel failure, 1 a standard exception, any
        // other value a plain int.
        QTest::newRow("panel failure") << 0 << "Débordement en virgule flottante.";
        QTest::newRow("standard exception") << 1 << "hors limites.";
        // An int carries no message, so a fixed text is reported.
        QTest::newRow("anything else") << 2 << "Erreur inconnue.";
    }
    void anyFailureIsReported() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        test::ReportLog log;
        RunGuarded([kind] {
            if (kind == 0) throw EOverflow();
            if (kind == 1) throw std::out_of_range("hors limites");
            throw 42;
        });
        QCOMPARE(log.texts(), QStringList{text});
    }

    // Without a reporter of its own, a report is the modal message box: the
    // stop icon, one OK button, the program's title, the text with its
    // full stop; OK ends it and the program goes on.
    void defaultReportIsAnErrorBox() {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // An empty reporter selects the built-in message box.
        const Reporter previous = SetReporter({});
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QMessageBox::StandardButton> buttons;
        QString caption, text;
        bool modal = false;
        // Must be armed before the report: ReportFailure does not return until the box is closed,
        // so this callback has to read the box and close it from inside that call.
        const auto shown = test::WhenModalActive([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Any other modal widget is closed so that the test cannot hang; the icon then stays
            // NoIcon and the comparison below fails.
            if (!box) {
                widget->close();
                return;
            }
            icon = box->icon();
            for (QAbstractButton* button : box->buttons()) buttons << box->standardButton(button);
            caption = box->windowTitle();
            text = box->text();
            modal = box->windowModality() == Qt::ApplicationModal;
            // Return presses the OK button, which ends the modal loop.
            QTest::keyClick(box, Qt::Key_Return);
        });
        ReportFailure(QStringLiteral("Instruction privilégiée"));
        SetReporter(previous);
        QVERIFY(*shown);
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        QCOMPARE(caption, QStringLiteral("error_report_test"));
        QCOMPARE(text, QStringLiteral("Instruction privilégiée."));
        QVERIFY(modal);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A report raised while a mouse button is held waits for the release:
    // nothing before it, exactly one report after it.
    void reportHeldUntilTheButtonIsUp() {
        test::ReportLog log;
        QWidget window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(50, 50));
        // Confirms that the simulated press is visible in the application's button state before
        // the report is asked for.
        QCOMPARE(QGuiApplication::mouseButtons(), Qt::LeftButton);
        ReportFailureAfterClick(QStringLiteral("Instruction privilégiée"));
        // Lets the event loop turn, so that a report merely queued, not held for the release,
        // would show up here.
        QTest::qWait(20);
        QCOMPARE(log.reports.size(), 0);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(50, 50));
        QTRY_COMPARE(log.reports.size(), 1);
        QCOMPARE(log.texts(), QStringList{"Instruction privilégiée."});
        // A second wait, to catch a duplicate arriving late.
        QTest::qWait(20);
        QCOMPARE(log.reports.size(), 1);
    }

    // Outside a mouse press the report of a focus move is not held back.
    void reportAfterClickWithoutButtonIsImmediate() {
        test::ReportLog log;
        // No event loop runs between this call and the check, so the report must be made inside
        // the call itself.
        ReportFailureAfterClick(QStringLiteral("Instruction privilégiée"));
        QCOMPARE(log.texts(), QStringList{"Instruction privilégiée."});
    }
};

QTEST_MAIN(ErrorReportTest)
#include "error_report_test.moc"
