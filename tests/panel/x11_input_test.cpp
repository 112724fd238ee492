// What only real input events show, under Xvfb with real X mouse and key
// events (xdotool): the double click on a speed button, the exit of Panel1
// before the click that moved the focus, failures during such a click,
// windows switched and the Info window's return.
#include <functional>
#include <memory>

#include <QtTest>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStyleHints>
#include <QPushButton>

#include "card/failures.h"
#include "card/ports.h"
#include "panel_fixture.h"
#include "panel/click_label.h"
#include "panel/edit_combo.h"
#include "panel/info.h"
#include "panel/main_window.h"
#include "panel/speed_button.h"
#include "panel/up_down.h"

using namespace vantrel;
using namespace vantrel::ui;

namespace {

using test::NameOf;

bool Xdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished() && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

// Real X clicks with the left button at the centre of widget.
bool ClickOn(QWidget* widget, int clicks = 1) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return Xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click",
                    "--repeat", QString::number(clicks), "--delay", "60", "1"});
}

// One real notch of the wheel, turned down, at the centre of widget.
bool WheelDownOn(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return Xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "5"});
}

using test::WhenActive;

class EventCounter final : public QObject {
public:
    EventCounter(QObject* watched, QEvent::Type type, int key = 0) : type_(type), key_(key) {
        watched->installEventFilter(this);
    }
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_ && (!key_ || static_cast<QKeyEvent*>(event)->key() == key_)) ++count;
        return false;
    }

private:
    QEvent::Type type_;
    int key_;
};

// Turns the event loop until counter has seen an event, for 5 s at most;
// usable inside a modal loop, where the QTRY macros cannot return.
bool WaitForEvent(const EventCounter& counter) {
    const QDeadlineTimer deadline(5000);
    while (counter.count == 0 && !deadline.hasExpired()) QTest::qWait(5);
    return counter.count > 0;
}

// While it lives, two clicks of one double click count as one however late
// a loaded machine delivers the second.
class PatientDoubleClick {
public:
    PatientDoubleClick() : previous_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(10000);
    }
    ~PatientDoubleClick() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(previous_); }
    PatientDoubleClick(const PatientDoubleClick&) = delete;
    PatientDoubleClick& operator=(const PatientDoubleClick&) = delete;

private:
    int previous_;
};

// A card whose reset and reading fail with messages of their own.
class FailingPorts final : public PortBackend {
public:
    void writeByte(Port, std::uint8_t) override { throw ECardMisuse("lecture refusée"); }
    std::uint8_t readByte(Port) override { throw ECardMisuse("lecture refusée"); }
    void writeWord(Port, std::uint16_t) override { throw ECardMisuse("écriture refusée"); }
    std::uint16_t readWord(Port) override { throw ECardMisuse("remise à 0 refusée"); }
};

}  // namespace

class X11InputTest : public QObject {
    Q_OBJECT

    test::RecordingPorts ports;

    // Shows form and waits until it has the X focus.
    static bool ShowActive(QWidget& form) {
        form.show();
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(Xdotool({"version"}), "xdotool est nécessaire");
    }
    void init() { ports = {}; }

    // A double click on "Envoi" is two clicks: it sends twice, the second
    // press arriving as a double-click event.
    void doubleClickOnEnvoiSendsTwice() {
        const ScopedPortBackend backend(ports);
        test::ReportLog reports;
        const PatientDoubleClick patient;
        TForm1 form;
        QVERIFY(ShowActive(form));
        EventCounter doubleClicks(form.SpeedButton1, QEvent::MouseButtonDblClick);

        QVERIFY(ClickOn(form.SpeedButton1, 2));
        QTRY_COMPARE(test::Trace(ports).size(), 4);
        QCOMPARE(test::Trace(ports), (QStringList{"W16 0x250 0x0000", "W8 0x251 0x00", "W16 0x250 0x0000",
                                                  "W8 0x251 0x00"}));
        QCOMPARE(doubleClicks.count, 1);
        QVERIFY(form.SpeedButton1->isChecked());
        QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("selecS"));

        // A double click on "Remise à 0": down, and two resets.
        ports.accesses.clear();
        QVERIFY(ClickOn(form.SpeedButton2, 2));
        QTRY_COMPARE(test::Trace(ports).size(), 2);
        QCOMPARE(test::Trace(ports), (QStringList{"R16 0x252 0x0000", "R16 0x252 0x0000"}));
        QVERIFY(form.SpeedButton2->isChecked());
        QVERIFY(reports.reports.isEmpty());
    }

    // Twenty real clicks on "Lecture" in a burst, queued by the X server as
    // the operator's would be: twenty readings, none lost or doubled (the
    // first one after the reset of leaving Panel1).
    void burstOfClicksOnLecture() {
        const ScopedPortBackend backend(ports);
        test::ReportLog reports;
        TForm1 form;
        QVERIFY(ShowActive(form));
        QVERIFY(ClickOn(form.BitBtn2, 20));
        QTRY_COMPARE_WITH_TIMEOUT(ports.accesses.size(), std::size_t{1 + 20 * 5}, 10000);
        QTest::qWait(200);  // a doubled click would come in this time
        QCOMPARE(ports.accesses.size(), std::size_t{1 + 20 * 5});
        int conversions = 0;
        for (const QString& line : test::Trace(ports)) conversions += line == QLatin1String("W16 0x256 0x0000");
        QCOMPARE(conversions, 20);
        QVERIFY(reports.reports.isEmpty());
    }

    // With the focus on the output side, a click on "Lecture" resets the
    // outputs before the reading; a click from the input side does not.
    void exitBeforeTheClickThatMovedTheFocus() {
        const ScopedPortBackend backend(ports);
        test::ReportLog reports;
        TForm1 form;
        QVERIFY(ShowActive(form));
        QVERIFY(ClickOn(form.ComboBox4->lineEdit()));
        QTRY_COMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox4"));
        QVERIFY(ports.accesses.empty());

        ports.wordAnswers = {0, 0x0abc};
        QVERIFY(ClickOn(form.BitBtn2));
        QTRY_COMPARE(form.compteur->text(), QStringLiteral("2748"));
        QCOMPARE(test::Trace(ports), (QStringList{"R16 0x252 0x0000", "W8 0x253 0x00", "W8 0x254 0x00",
                                                  "W16 0x256 0x0000", "R8 0x255 0x00", "R16 0x256 0x0abc"}));
        QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("BitBtn2"));

        ports.accesses.clear();
        QVERIFY(ClickOn(form.ComboBox3->lineEdit()));
        QTRY_COMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox3"));
        QVERIFY(ClickOn(form.UpDownV->upArrow()));
        QTRY_COMPARE(form.SelecV->text(), QStringLiteral("1"));
        QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox3"));
        QVERIFY(ports.accesses.empty());
        QVERIFY(reports.reports.isEmpty());
    }

    // The wheel over a selector without the focus does nothing and leaves
    // the focus where it was, on either side; over the focused selector it
    // steps the entry. The second wheel, in each pair, is the witness that
    // the first one has been handled.
    void wheelOnlyOverTheFocusedSelector() {
        const ScopedPortBackend backend(ports);
        test::ReportLog reports;
        TForm1 form;
        QVERIFY(ShowActive(form));
        form.ComboBox3->select(1);

        form.ComboBox3->setFocus();
        QTRY_COMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox3"));
        ports.accesses.clear();  // the reset of leaving the output side
        QVERIFY(WheelDownOn(form.ComboBox1));
        QVERIFY(WheelDownOn(form.ComboBox3));
        QTRY_COMPARE(form.ComboBox3->currentIndex(), 2);
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("0"));
        QCOMPARE(form.Valeurs->text(), QStringLiteral("0"));
        QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox3"));

        form.ComboBox4->setFocus();
        QTRY_COMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox4"));
        QVERIFY(WheelDownOn(form.ComboBox3));
        QVERIFY(WheelDownOn(form.ComboBox4));
        QTRY_COMPARE(form.Valeurs->text(), QStringLiteral("1"));
        QCOMPARE(form.ComboBox3->currentIndex(), 2);
        QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox4"));
        QVERIFY(ports.accesses.empty());  // the focus never left the output side
        QVERIFY(reports.reports.isEmpty());
    }

    // A failing exit of Panel1 during the press on "Lecture": the click
    // still reaches the button, the reports come in the order of the
    // failures through real message boxes, and the button is not left down.
    void failuresDuringAClick() {
        FailingPorts failing;
        const ScopedPortBackend backend(failing);
        QStringList shown;
        QList<std::shared_ptr<bool>> answered;
        const Reporter previous = SetReporter([&shown, &answered](const QString& caption, const QString& text) {
            shown << caption + u'|' + text;
            QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
            box.setWindowModality(Qt::ApplicationModal);
            answered << WhenActive(&box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
            box.exec();
        });
        TForm1 form;
        QVERIFY(ShowActive(form));

        QVERIFY(ClickOn(form.BitBtn2));
        QTRY_COMPARE(shown.size(), 2);
        SetReporter(previous);
        QCOMPARE(shown, (QStringList{"x11_input_test|remise à 0 refusée.", "x11_input_test|lecture refusée."}));
        for (const auto& box : answered) QVERIFY(*box);
        QVERIFY(!form.BitBtn2->isDown());
        QTRY_VERIFY(form.isActiveWindow());
        QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("BitBtn2"));
    }

    // Switching to another window and back raises no exit; coming back by
    // a click on "Lecture" is a focus move like any other.
    void switchingWindows() {
        const ScopedPortBackend backend(ports);
        test::ReportLog reports;
        TForm1 form;
        QVERIFY(ShowActive(form));
        QWidget other;
        other.setGeometry(600, 400, 100, 100);
        QVERIFY(ShowActive(other));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("selecS"));
        QVERIFY(ports.accesses.empty());

        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(ClickOn(form.BitBtn2));
        QTRY_COMPARE(form.compteur->text(), QStringLiteral("0"));
        QCOMPARE(test::Trace(ports), (QStringList{"R16 0x252 0x0000", "W8 0x253 0x00", "W8 0x254 0x00",
                                                  "W16 0x256 0x0000", "R8 0x255 0x00", "R16 0x256 0x0000"}));
        QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("BitBtn2"));
        QVERIFY(reports.reports.isEmpty());
    }

    // The Info window opened by a real click on "i" and closed by a real
    // click on OK, twice: focus back on the control that had it, nothing
    // on the card, Escape (a real key) does nothing.
    void infoWindowReturn() {
        const ScopedPortBackend backend(ports);
        test::ReportLog reports;
        TForm1 form;
        auto* info = new TForm3(&form);
        form.setInfoWindow(info);
        QVERIFY(ShowActive(form));
        QVERIFY(ClickOn(form.ComboBox2->lineEdit()));
        QTRY_COMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox2"));

        for (int round = 0; round < 2; ++round) {
            QString focusInInfo;
            bool escapeArrived = false;
            bool openAfterEscape = false;
            const EventCounter escapes(qApp, QEvent::KeyRelease, Qt::Key_Escape);
            const auto ran = WhenActive(info, [&] {
                focusInInfo = NameOf(QApplication::focusWidget());
                Xdotool({"key", "--clearmodifiers", "Escape"});
                escapeArrived = WaitForEvent(escapes);
                openAfterEscape = info->isVisible();
                ClickOn(info->BitBtn1);
            });
            QSignalSpy finished(info, &QDialog::finished);
            QVERIFY(ClickOn(form.Label20));
            QTRY_COMPARE(finished.count(), 1);
            QVERIFY(*ran);
            QVERIFY(escapeArrived);
            QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
            QCOMPARE(focusInInfo, QStringLiteral("Memo1"));
            QVERIFY(openAfterEscape);
            QTRY_VERIFY(form.isActiveWindow());
            QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("ComboBox2"));
        }
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("0"));
        QCOMPARE(form.Valeurs->text(), QStringLiteral("0"));
        QVERIFY(ports.accesses.empty());
        QVERIFY(reports.reports.isEmpty());
    }
};

QTEST_MAIN(X11InputTest)
#include "x11_input_test.moc"
