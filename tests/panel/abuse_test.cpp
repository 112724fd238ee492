// The panel under abuse: huge pastes, odd characters, long runs of quick
// clicks, and a card that never answers. Whatever happens, the reading ends,
// every control still works and the window still closes with its reset.
#include <cstdio>
#include <memory>

#include <QtTest>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>

#include "panel/actions/reading.h"
#include "card/conversion_clock.h"
#include "card/hardware_ports.h"
#include "card/ports.h"
#include "panel_fixture.h"
#include "panel/edit_combo.h"
#include "panel/main_window.h"
#include "panel/panel_program.h"
#include "panel/speed_button.h"
#include "panel/up_down.h"

using namespace vantrel;
using namespace vantrel::ui;

namespace {

// The longest text an edit field holds.
constexpr qsizetype editMaxLength = 32767;

const QString conversion[] = {
    QStringLiteral("W8 0x253 0x00"), QStringLiteral("W8 0x254 0x00"), QStringLiteral("W16 0x256 0x0000"),
    QStringLiteral("R8 0x255 0x01"), QStringLiteral("R8 0x255 0x01"), QStringLiteral("R8 0x255 0x01"),
    QStringLiteral("R8 0x255 0x00")};

// The panel program on the simulated card with its trace collected, shown
// and active, reports logged.
struct SimulatedPanel {
    test::TraceFile traceFile;
    test::ReportLog reports;
    HardwarePorts unused;  // never acquired
    ScopedPortBackend restore{CurrentPortBackend()};  // the program chooses its own meanwhile
    std::unique_ptr<PanelProgram> program;
    TForm1* form = nullptr;

    explicit SimulatedPanel(CardFault fault = CardFault::none) {
        PanelOptions options;
        options.simulation = true;
        options.fault = fault;
        options.trace = true;
        program = std::make_unique<PanelProgram>(options, unused, traceFile.file);
        form = program->Form1();
        form->show();
        if (!QTest::qWaitForWindowActive(form)) qFatal("the panel never became active");
    }
    ~SimulatedPanel() { program.reset(); }
    QStringList trace() const { return traceFile.lines(); }
};

// Puts text on the clipboard and pastes it over the whole content of edit.
void Paste(QLineEdit* edit, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Types text key by key, each key carrying its character.
void TypeText(QWidget* widget, const QString& text) {
    for (const uint codePoint : text.toUcs4()) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown,
                            QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1),
                            Qt::NoModifier);
    }
}

QString Repeated(const QString& piece, qsizetype totalLength) {
    QString text;
    text.reserve(totalLength);
    while (text.size() < totalLength) text += piece;
    text.truncate(totalLength);
    return text;
}

}  // namespace

class AbuseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { calibre = 0; }

    void hugePasteFallsBack_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("coefficient");  // as the reading leaves it
        QTest::addColumn<QString>("x");
        const qsizetype megabyte = 1 << 20;
        const QString fallbackX = QStringLiteral("-0.00576000000000043");
        QTest::newRow("digits") << Repeated(QStringLiteral("7"), megabyte) << QString() << fallbackX;
        QTest::newRow("letters") << Repeated(QStringLiteral("abcé"), megabyte) << QString() << fallbackX;
        QTest::newRow("exponents") << Repeated(QStringLiteral("1e9"), megabyte) << QString() << fallbackX;
        // A number followed by blanks is a number: a = b = 1.
        const QString one = QStringLiteral("1") + Repeated(QStringLiteral(" "), megabyte);
        QTest::newRow("number then blanks") << one << one.left(editMaxLength) << QStringLiteral("2049");
    }
    // A megabyte pasted into both coefficients and a digit selector: the
    // reading ends at once (with the fallback where the text is no number),
    // the digit is refused, and the panel goes on working.
    void hugePasteFallsBack() {
        QFETCH(QString, text);
        QFETCH(QString, coefficient);
        QFETCH(QString, x);
        SimulatedPanel panel;
        TForm1& form = *panel.form;
        Paste(form.coeffa, text);
        Paste(form.coeffb, text);
        Paste(form.ComboBox1->lineEdit(), text);
        QCOMPARE(form.ComboBox1->currentIndex(), -1);
        QCOMPARE(form.Valeurs->text(), QString());

        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(form.coeffa->text(), coefficient.isNull() ? QStringLiteral("0.00488") : coefficient);
        QCOMPARE(form.coeffb->text(), coefficient.isNull() ? QStringLiteral("-10") : coefficient);
        QCOMPARE(form.compteur->text(), QStringLiteral("2048"));
        QCOMPARE(form.valX->text(), x);
        QVERIFY(panel.reports.reports.isEmpty());

        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QCOMPARE(panel.reports.texts(),
                 QStringList{QStringLiteral("Valeur incomplète : choisir un chiffre dans chaque case.")});
        QTest::qWait(0);  // the event loop still turns
    }

    void oddCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("accented") << QStringLiteral("é");
        QTest::newRow("decimal comma") << QStringLiteral("0,005");
        QTest::newRow("fullwidth digit") << QStringLiteral("５");
        QTest::newRow("control characters") << QStringLiteral("1\x01\x7f");
        QTest::newRow("zero-width space") << QStringLiteral("1\u200b");
        QTest::newRow("tab") << QStringLiteral("\t1");
        QTest::newRow("emoji") << QStringLiteral("🙂");
    }
    // Typed or pasted wherever the operator can type: coefficients fall
    // back, a digit selector has no entry, the range selector counts as
    // range 0.
    void oddCharacters() {
        QFETCH(QString, text);
        SimulatedPanel panel;
        TForm1& form = *panel.form;
        for (QLineEdit* edit : {form.coeffa, form.coeffb, form.ComboBox4->lineEdit(),
                                form.ComboBox3->lineEdit()}) {
            edit->setFocus();
            edit->selectAll();
            TypeText(edit, text);
            Paste(edit, text);
        }
        QCOMPARE(form.ComboBox4->currentIndex(), -1);
        QCOMPARE(form.Valeurs->text(), QString());
        QCOMPARE(form.ComboBox3->currentIndex(), -1);

        const qsizetype before = panel.trace().size();
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(panel.trace().mid(before, 2),
                 (QStringList{QStringLiteral("W8 0x253 0x00"), QStringLiteral("W8 0x254 0x00")}));
        QCOMPARE(form.coeffa->text(), QStringLiteral("0.00488"));
        QCOMPARE(form.coeffb->text(), QStringLiteral("-10"));
        QCOMPARE(form.valX->text(), QStringLiteral("-0.00576000000000043"));
        QVERIFY(panel.reports.reports.isEmpty());
    }

    // A thousand clicks on "Lecture" in a row: each runs exactly one whole
    // conversion, and nothing builds up over the run. QTest delivers each
    // click synchronously, so this cannot show clicks lost or doubled by
    // the event queue: the real X clicks of x11_input_test do that.
    void thousandReadings() {
        // A runner descheduled past the conversion bound would report a
        // time-out: the clicks, not the clock, are under test here.
        const ConversionClock previous = UseConversionClock(
            [] { return std::chrono::steady_clock::time_point{}; });
        const auto restoreClock = qScopeGuard([previous] { UseConversionClock(previous); });
        SimulatedPanel panel;
        TForm1& form = *panel.form;
        form.BitBtn2->setFocus();  // leaving Panel1 resets once, before the clicks
        const qsizetype before = panel.trace().size();
        for (int i = 0; i < 1000; ++i) QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // A failed reading says why (a time-out when the machine stalled
        // the process past the wait bound) before the count says how many.
        QCOMPARE(panel.reports.texts(), QStringList{});
        // Each reading: the start, up to three busy reads (fewer, none at
        // all, when the card's millisecond passed while the process was held
        // up), ready, the count.
        const QStringList trace = panel.trace().mid(before);
        qsizetype at = 0;
        for (int i = 0; i < 1000; ++i) {
            QVERIFY2(at + 6 <= trace.size(), qPrintable(QStringLiteral("lecture %1 incomplète").arg(i)));
            for (int k = 0; k < 3; ++k) QCOMPARE(trace[at++], conversion[k]);
            int busy = 0;
            while (at < trace.size() && trace[at] == conversion[3]) ++busy, ++at;
            // None at all when the process was held up past the card's
            // millisecond between the start and the first status read.
            QVERIFY2(busy >= 0 && busy <= 3, qPrintable(QStringLiteral("lecture %1 : %2 lectures occupées").arg(i).arg(busy)));
            QVERIFY(at + 2 <= trace.size());
            QCOMPARE(trace[at++], conversion[6]);
            QCOMPARE(trace[at++], QStringLiteral("R16 0x256 0x0800"));
        }
        QCOMPARE(at, trace.size());
    }

    // A thousand clicks on "Envoi" in a row (synchronous, as above): one
    // send each.
    void thousandSends() {
        SimulatedPanel panel;
        TForm1& form = *panel.form;
        form.ComboBox1->setCurrentIndex(10);  // A5C
        form.ComboBox2->setCurrentIndex(5);
        form.ComboBox4->setCurrentIndex(12);
        const qsizetype before = panel.trace().size();
        for (int i = 0; i < 1000; ++i) QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        const QStringList trace = panel.trace().mid(before);
        QCOMPARE(trace.size(), 2000);
        for (int i = 0; i < 1000; ++i) {
            QCOMPARE(trace[2 * i], QStringLiteral("W16 0x250 0x0a5c"));
            QCOMPARE(trace[2 * i + 1], QStringLiteral("W8 0x251 0x00"));
        }
        QCOMPARE(panel.program->simulatedCard()->outputVolts(1), 2.94921875);  // 0xA5C = 2652
    }

    // No card: the reading reports the empty bus, and afterwards every
    // control still works; the close still resets and ends.
    void noCard() {
        SimulatedPanel panel(CardFault::noCard);
        TForm1& form = *panel.form;
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // The error report ends the sentence with its full stop.
        QCOMPARE(panel.reports.texts(),
                 QStringList{QStringLiteral("Aucune carte ne répond au port 0x250 : vérifier qu'elle est bien enfoncée dans son connecteur et que son adresse est réglée sur 0x250.")});
        QCOMPARE(form.compteur->text(), QString());
        QCOMPARE(panel.trace().last(), QStringLiteral("R16 0x256 0xffff"));

        form.ComboBox1->setFocus();
        QTest::keyClick(form.ComboBox1, Qt::Key_Down);  // digit "1": 256
        QCOMPARE(form.Valeurs->text(), QStringLiteral("256"));
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QCOMPARE(panel.trace().mid(panel.trace().size() - 2),
                 (QStringList{QStringLiteral("W16 0x250 0x0100"), QStringLiteral("W8 0x251 0x00")}));
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
        QCOMPARE(panel.trace().last(), QStringLiteral("R16 0x252 0xffff"));
        QTest::mouseClick(form.UpDownV->upArrow(), Qt::LeftButton);
        QCOMPARE(form.SelecV->text(), QStringLiteral("1"));
        QCOMPARE(panel.reports.reports.size(), 1);

        const qsizetype before = panel.trace().size();
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QCOMPARE(panel.trace().mid(before), QStringList{QStringLiteral("R16 0x252 0xffff")});
    }
};

QTEST_MAIN(AbuseTest)
#include "abuse_test.moc"
