// The main window in a French locale (run with LC_ALL=fr_FR.UTF-8): the
// decimal comma is the separator of the texts a reading reads and writes,
// and the initial full-stop coefficients fall back on every reading.
#include <QtTest>
#include <QLineEdit>
#include <QPushButton>

#include "panel/actions/reading.h"
#include "card/ports.h"
#include "panel_fixture.h"
#include "panel/main_window.h"

using namespace vantrel;
using namespace vantrel::ui;

class CommaLocaleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checked before any row runs: under a locale with a full stop the expected texts would all be
    // wrong, and a failure here makes Qt Test skip the rows.
    void initTestCase() {
        QVERIFY2(QLocale::system().decimalPoint() == QStringLiteral(","),
                 qPrintable(QStringLiteral("locale %1 : the setup script installs fr_FR.UTF-8")
                                .arg(QLocale::system().name())));
    }

    void reading_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("aAfter");
        QTest::addColumn<QString>("bAfter");
        QTest::addColumn<QString>("valX");
        // X is n × a + b. The fallback gives 4095 × 0.00488 - 10 = 9.9836, written with a comma.
        QTest::newRow("initial texts fall back, X with a comma")
            << "0.00488" << "-10" << 4095 << "0.00488" << "-10" << "9,9836";
        QTest::newRow("comma coefficients") << "0,005" << "1,5" << 1000 << "0,005" << "1,5" << "6,5";
        // One unreadable coefficient replaces both: a was valid, yet X is 1 × 0.00488 - 10 =
        // -9.99512.
        QTest::newRow("a full stop falls back") << "0,005" << "1.5" << 1 << "0.00488" << "-10"
                                                << "-9,99512";
    }
    void reading() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, n);
        QFETCH(QString, aAfter);
        QFETCH(QString, bAfter);
        QFETCH(QString, valX);
        // calibre is global and would otherwise carry over from one row to the next.
        calibre = 0;
        test::RecordingPorts ports;
        // Declared before the form, so the recording ports are still in place when the form is
        // destroyed.
        const ScopedPortBackend backend(ports);
        test::ReportLog reports;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.decimalSeparator(), ',');
        form.coeffa->setText(a);
        form.coeffb->setText(b);
        // The click takes the focus from the output side, which resets the outputs with a word
        // read of its own. Without the leading 0 that read would use up n.
        ports.wordAnswers = {0, static_cast<std::uint16_t>(n)};  // reset, then result
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(form.compteur->text(), QString::number(n));
        QCOMPARE(form.valX->text(), valX);
        QCOMPARE(form.coeffa->text(), aAfter);
        QCOMPARE(form.coeffb->text(), bAfter);
        // Falling back is silent: the operator sees the coefficients change but gets no report.
        QVERIFY(reports.reports.isEmpty());
    }
};

QTEST_MAIN(CommaLocaleTest)
#include "comma_locale_test.moc"
