// The error report: its caption and text rules, and what a failing handler
// leaves undone.
#include <stdexcept>

#include <QtTest>

#include "card/failures.h"
#include "panel_fixture.h"
#include "panel/error_report.h"

using namespace vantrel;
using namespace vantrel::ui;

class ErrorReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programTitle_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        QTest::newRow("extension cut, rest lower case") << "AbcDef.exe" << "Abcdef";
        QTest::newRow("folder dropped, first character kept") << "/usr/local/bin/vantrel-panel"
                                                              << "vantrel-panel";
        QTest::newRow("cut at the first full stop") << "C:/Outils/PANEL.V2.EXE" << "Panel";
        QTest::newRow("first character kept as it is") << "pANEL" << "panel";
        QTest::newRow("dot in a folder is not the name's") << "/opt/v1.2/Outil" << "Outil";
        QTest::newRow("non-ASCII lowered") << "ÉCRAN.exe" << "Écran";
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
        QTest::newRow("ends with a closing bracket, before the full stop") << "(voir)" << "(voir)";
        QTest::newRow("ends with a comma, before the full stop") << "a," << "a,";
        QTest::newRow("ends with a slash, after the full stop") << "a/" << "a/.";
        QTest::newRow("ends with an accented letter") << "Passé" << "Passé.";
        QTest::newRow("ends beyond the basic plane") << "Note 𝄞" << "Note 𝄞.";
        QTest::newRow("empty") << "" << "";
    }
    void reportText() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(ReportText(message), text);
    }

    // A failing handler is reported under this program's title, and its
    // later steps do not run; the next handler runs normally.
    void guardedHandlerStopsAtTheFailure() {
        test::ReportLog log;
        QStringList steps;
        const bool ended = RunGuarded([&] {
            steps << "avant";
            throw EPrivilege();
            steps << "après";
        });
        QVERIFY(!ended);
        QCOMPARE(steps, QStringList{"avant"});
        QCOMPARE(log.reports.size(), 1);
        QCOMPARE(log.reports[0].caption, QStringLiteral("error_report_test"));
        QCOMPARE(log.reports[0].text, QStringLiteral("Instruction privilégiée."));

        QVERIFY(RunGuarded([&] { steps << "suivant"; }));
        QCOMPARE(log.reports.size(), 1);
    }

    void anyFailureIsReported_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("panel failure") << 0 << "Débordement en virgule flottante.";
        QTest::newRow("standard exception") << 1 << "hors limites.";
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

    // Outside a mouse press the report of a focus move is not held back.
    void reportAfterClickWithoutButtonIsImmediate() {
        test::ReportLog log;
        ReportFailureAfterClick(QStringLiteral("Instruction privilégiée"));
        QCOMPARE(log.texts(), QStringList{"Instruction privilégiée."});
    }
};

QTEST_MAIN(ErrorReportTest)
#include "error_report_test.moc"
