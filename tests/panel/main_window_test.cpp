// The main window: its controls, the events table, the focus rules, the
// button pair, the selectors, the up-downs and a reading end to end.
#include <cstdio>
#include <memory>

#include <QtTest>
#include <QAccessible>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "actions/number_text.h"
#include "panel/actions/reading.h"
#include "card/ports.h"
#include "card/simulated_card.h"
#include "card/trace_ports.h"
#include "panel_fixture.h"
#include "panel/click_label.h"
#include "panel/decimal_separator.h"
#include "panel/edit_combo.h"
#include "panel/main_window.h"
#include "panel/panel.h"
#include "panel/speed_button.h"
#include "panel/up_down.h"
#include "screen_reader/spoken_notice.h"

using namespace vantrel;
using namespace vantrel::ui;

namespace {

// The trace line of one output reset: a 16-bit read of port 0x252 that answers 0. The answer is
// part of the text, so a test that queues its own word answers must put a 0 first when a reset
// comes before the reading.
const QString reset = QStringLiteral("R16 0x252 0x0000");

// The panel on a recording card, shown and active, reports logged.
struct Panel1Fixture {
    // The order of these members matters. The backend is built from ports, and the form must be
    // built while the backend is in place. Members are destroyed in reverse, so the form goes
    // first and the ports it may still use go last.
    test::RecordingPorts ports;
    ScopedPortBackend backend{ports};
    test::ReportLog reports;
    TForm1 form;

    Panel1Fixture() {
        form.show();
        // QVERIFY returns from the constructor when it fails. The failure is recorded during
        // init(), so Qt Test does not go on to run the test function. The wait is needed because
        // the focus and the "0" digits expected at start come with the activation.
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    // One string per port access, in order: R or W with the width in bits, the port, then the
    // value read or written, as in "W16 0x250 0x0fff".
    QStringList trace() const { return test::Trace(ports); }
};

// The widget that has the keyboard focus in the whole application, or null when none has it.
QWidget* Focus() { return QApplication::focusWidget(); }

using test::NameOf;

// Replaces the text of a selector's edit field as the operator would.
void Type(EditCombo* combo, const QString& text) {
    // The focus is moved for real, so typing into a selector outside Panel1 while the focus is
    // inside it also causes the output reset. Selecting the whole text makes the first key replace
    // it instead of adding to it.
    combo->setFocus();
    combo->lineEdit()->selectAll();
    if (text.isEmpty()) {
        // keyClicks with an empty string would send no key and leave the old text, so an empty
        // entry is made by deleting the selection.
        QTest::keyClick(combo, Qt::Key_Delete);
    } else {
        QTest::keyClicks(combo, text);
    }
}

}  // namespace

// Qt Test calls init() and cleanup() around each data row, so every row starts with a new, active
// window and an empty access log. Tests that need another backend or a window not yet shown drop
// the fixture first and build their own.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Panel1Fixture> f;

private Q_SLOTS:
    void init() {
        // calibre is not part of the form and outlives it. Without this line, a range chosen in
        // one row would still be set in the next. It is cleared before the new window is built.
        calibre = 0;
        f = std::make_unique<Panel1Fixture>();
    }
    // Also runs after a failed test. Where the test has already dropped the fixture itself, the
    // pointer is null and this does nothing.
    void cleanup() { f.reset(); }

    // --- The window as laid out ------------------------------------------

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // Geometry is relative to the parent, not to the window. For example valX stands at x 104
        // in Panel3, Panel3 at 1 in Panel2 and Panel2 at 168 in the form, which puts it at 273 in
        // the window.
        auto row = [](const char* name, const char* parent, QRect geometry, const char* text) {
            QTest::newRow(name) << name << parent << geometry << QString::fromUtf8(text);
        };
        // The side panels add up to the window width with a gap between them: 161 pixels, 7 free,
        // then 209 from x 168, which makes 377. Panel3 leaves one pixel free at the left, right
        // and bottom of Panel2.
        row("Panel1", "Form1", {0, 0, 161, 346}, "");
        row("Panel2", "Form1", {168, 0, 209, 346}, "");
        row("Panel3", "Panel2", {1, 217, 207, 128}, "");
        row("selecS", "Panel1", {88, 64, 25, 21}, "1");
        row("UpDownS", "Panel1", {113, 64, 12, 21}, "");
        // The digit selectors read "0" here only because the fixture has already activated the
        // window; before that they are empty.
        row("ComboBox1", "Panel1", {8, 120, 33, 21}, "0");
        row("ComboBox2", "Panel1", {40, 120, 33, 21}, "0");
        row("ComboBox4", "Panel1", {72, 120, 33, 21}, "0");
        row("Valeurs", "Panel1", {104, 152, 41, 21}, "0");
        row("SpeedButton1", "Panel1", {40, 192, 81, 22}, "Envoi");
        row("SpeedButton2", "Panel1", {40, 216, 81, 22}, "Remise à 0");
        row("SelecV", "Panel2", {24, 88, 49, 21}, "0");
        row("UpDownV", "Panel2", {73, 88, 12, 21}, "");
        row("ComboBox3", "Panel2", {120, 88, 73, 21}, "+/- 10V");
        row("BitBtn2", "Panel2", {8, 128, 65, 25}, "Lecture");
        row("compteur", "Panel2", {104, 128, 57, 21}, "");
        row("coeffa", "Panel3", {24, 24, 49, 21}, "0.00488");
        row("coeffb", "Panel3", {24, 56, 33, 21}, "-10");
        row("valX", "Panel3", {104, 32, 57, 21}, "");
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto* widget = f->form.findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
        // The text column counts only for line edits, combo boxes and buttons. For other widgets,
        // such as the panels, none of the casts matches and the empty text in the row is not
        // compared.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) QCOMPARE(edit->text(), text);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) QCOMPARE(combo->currentText(), text);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) QCOMPARE(button->text(), text);
    }

    void labels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("text");
        auto row = [](const char* name, const char* parent, QPoint place, const char* text) {
            QTest::newRow(name) << name << parent << place << QString::fromUtf8(text);
        };
        // Label20 is a child of the form itself and starts at x 162, in the gap between the end of
        // Panel1 at 161 and the start of Panel2 at 168.
        row("Label20", "Form1", {162, 264}, "i");
        // The blank at the end belongs to the caption and is compared exactly. Only the width
        // check in labels() trims it, since a cut-off blank hides nothing.
        row("Label1", "Panel1", {8, 8}, "CNA Convertisseurs ");
        row("Label4", "Panel1", {8, 24}, "numérique-analogique");
        row("Label2", "Panel1", {8, 40}, "( sorties SA1 et SA2)");
        row("Label7", "Panel1", {8, 64}, "Voie (sortie SA)");
        row("Label3", "Panel1", {8, 104}, "Chosir la valeur  (base 16):");
        row("Label19", "Panel1", {8, 160}, "s'écrit en base 10");
        row("Label8", "Panel2", {32, 8}, "CAN Convertisseurs ");
        row("Label9", "Panel2", {32, 24}, "analogique-numérique ");
        row("Label10", "Panel2", {40, 40}, "(entrées EA0 à EA7)");
        row("Label5", "Panel2", {16, 72}, "Voie (Entrée EA)");
        row("Label6", "Panel2", {128, 72}, "Calibre");
        row("Label13", "Panel2", {88, 136}, "N=");
        row("Label21", "Panel2", {168, 136}, "Base 10");
        row("Label11", "Panel3", {8, 8}, "Conversion : X=a.N+b");
        row("Label12", "Panel3", {8, 24}, "a=");
        row("Label14", "Panel3", {8, 56}, "b=");
        row("Label15", "Panel3", {88, 40}, "X=");
        row("Label16", "Panel3", {168, 40}, "V");
        row("Label17", "Panel3", {8, 80}, "Les valeurs de a et b peuvent être ");
        row("Label18", "Panel3", {8, 96}, "modifiées (en fonction du calibre p.ex)");
    }
    // Each label stands at its place, shows its caption whole, and stays
    // inside its parent's bevels clear of every other control.
    void labels() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QPoint, place);
        QFETCH(QString, text);
        auto* label = f->form.findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->parentWidget()->objectName(), parent);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), place);
        // Measured with the label's own font as it is on the machine running the test, so a
        // substituted font that is too wide or too tall makes the test fail.
        const QFontMetrics metrics(label->font());
        QVERIFY(label->width() >= metrics.horizontalAdvance(text.trimmed()));
        QVERIFY(label->height() >= metrics.height());

        // A parent that is not a Panel keeps its full rectangle; only panels lose the space their
        // bevels take.
        QRect inside = label->parentWidget()->rect();
        if (auto* panel = qobject_cast<Panel*>(label->parentWidget())) {
            // Each comparison counts as 0 or 1, so the bevel width is multiplied by the number of
            // bevels drawn. Panel3, with width 2 and both bevels, gives 2 * 2 = 4 pixels; Panel1,
            // with width 1 and only the outer one, gives 1.
            const int bevels = panel->bevelWidth() * ((panel->outerBevel() != Bevel::none) +
                                                      (panel->innerBevel() != Bevel::none));
            inside.adjust(bevels, bevels, -bevels, -bevels);
        }
        QVERIFY2(inside.contains(label->geometry()), qPrintable(name));
        for (QObject* child : label->parentWidget()->children()) {
            auto* other = qobject_cast<QWidget*>(child);
            // children() also returns objects that are not widgets, for which the cast gives null.
            // Labels are not checked against one another, only against the other controls.
            if (!other || other == label || qobject_cast<QLabel*>(other)) continue;
            QVERIFY2(!other->geometry().intersects(label->geometry()),
                     qPrintable(name + " / " + other->objectName()));
        }
    }

    void buttonCaptionsFit() {
        // The casts give the braced list one element type, which the loop needs because the
        // buttons are not all of the same class.
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(f->form.SpeedButton1),
                                        static_cast<QAbstractButton*>(f->form.SpeedButton2),
                                        static_cast<QAbstractButton*>(f->form.BitBtn2)}) {
            const QFontMetrics metrics(button->font());
            // Asks for 8 pixels beside the caption and 4 above and below it together. A speed
            // button 81 wide can so hold a caption of at most 73 pixels, and BitBtn2, 65 wide, one
            // of at most 57.
            QVERIFY2(metrics.horizontalAdvance(button->text()) + 8 <= button->width(),
                     qPrintable(button->objectName()));
            QVERIFY(metrics.height() + 4 <= button->height());
        }
    }

    void windowLooks() {
        TForm1& form = f->form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Convertisseurs de la carte Vantrel"));
        QCOMPARE(form.size(), QSize(377, 346));
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.windowIcon().pixmap(32, 32).size(), QSize(32, 32));
        QCOMPARE(form.font().pixelSize(), 11);
        // The form's background is tied to the palette's Dark role and not to a fixed colour, so
        // it is compared with the palette and can differ between styles.
        QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Dark));
        QCOMPARE(form.Panel1->colour(), QColor(204, 221, 221));
        QCOMPARE(form.Panel2->colour(), QColor(204, 221, 221));
        QCOMPARE(form.Panel3->colour(), QColor(221, 238, 238));
        QCOMPARE(form.Panel1->outerBevel(), Bevel::raised);
        QCOMPARE(form.Panel1->innerBevel(), Bevel::none);
        QCOMPARE(form.Panel1->bevelWidth(), 1);
        QCOMPARE(form.Panel3->outerBevel(), Bevel::raised);
        QCOMPARE(form.Panel3->innerBevel(), Bevel::lowered);
        QCOMPARE(form.Panel3->bevelWidth(), 2);
        QCOMPARE(form.Label20->font().pixelSize(), 16);
        QVERIFY(form.Label20->font().bold());
        QCOMPARE(form.Label20->palette().color(QPalette::WindowText), QColor(192, 192, 192));
        // The panels paint their colour.
        const QImage image = form.grab().toImage();
        // The points lie away from the edit fields and buttons. The first is below SpeedButton2,
        // which ends at y 238; the second is in Panel2 above the top of Panel3 at y 217; the third
        // is inside Panel3's 4-pixel bevels. Moving controls or panels may mean choosing new
        // points.
        QCOMPARE(image.pixelColor(80, 300), QColor(204, 221, 221));
        QCOMPARE(image.pixelColor(form.Panel2->x() + 100, 200), QColor(204, 221, 221));
        QCOMPARE(image.pixelColor(form.Panel2->x() + 200, form.height() - 20), QColor(221, 238, 238));
        // Read-only stops the operator's typing but not setText(), which is how the window and
        // these tests still change such fields. Only the two coefficients are plain edits that
        // accept typing.
        for (QLineEdit* edit : {form.selecS, form.Valeurs, form.SelecV, form.compteur, form.valX}) {
            QVERIFY2(edit->isReadOnly(), qPrintable(edit->objectName()));
        }
        QVERIFY(!form.coeffa->isReadOnly());
        QVERIFY(!form.coeffb->isReadOnly());
    }

    void resizing_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(520, 420);
        QTest::newRow("smaller") << QSize(360, 300);
    }
    // The side panels keep their widths at the edges over the full height,
    // Panel3 its height at the bottom of Panel2, Label20 its place.
    void resizing() {
        QFETCH(QSize, size);
        TForm1& form = f->form;
        form.resize(size);
        QCOMPARE(form.Panel1->geometry(), QRect(0, 0, 161, size.height()));
        // Panel2 follows the right edge. At width 520 it starts at 311; at 360 it starts at 151,
        // ten pixels over the end of Panel1, and still keeps its width of 209.
        QCOMPARE(form.Panel2->geometry(), QRect(size.width() - 209, 0, 209, size.height()));
        // 129 is Panel3's height of 128 plus the free pixel row below it. At height 420 it starts
        // at 291, and at the normal 346 it starts at 217, as in controls_data().
        QCOMPARE(form.Panel3->geometry(), QRect(1, size.height() - 129, 207, 128));
        QCOMPARE(form.Label20->pos(), QPoint(162, 264));
        // coeffa keeps its place within Panel3, so it moves in the window together with that
        // panel.
        QCOMPARE(form.coeffa->geometry(), QRect(24, 24, 49, 21));
    }

    void selectorLists() {
        // The order is part of the contract: an entry's index is the value of its digit, which
        // digitSelector() relies on when it expects index 11 for "B".
        const QStringList digits{"0", "1", "2", "3", "4", "5", "6", "7",
                                 "8", "9", "A", "B", "C", "D", "E", "F"};
        for (EditCombo* combo : {f->form.ComboBox1, f->form.ComboBox2, f->form.ComboBox4}) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            QCOMPARE(items, digits);
            // Sixteen visible rows show the whole digit list without scrolling.
            QCOMPARE(combo->maxVisibleItems(), 16);
            QVERIFY(combo->isEditable());
        }
        QStringList ranges;
        for (int i = 0; i < f->form.ComboBox3->count(); ++i) ranges << f->form.ComboBox3->itemText(i);
        // The index of an entry is the range number written to port 0x254 by a reading, so
        // reordering this list would change what the card is told. "+/- 5V" is entry 1 and is
        // written as 0x01.
        QCOMPARE(ranges, (QStringList{"+/- 10V", "+/- 5V", "+/- 2,5V", "+/- 1,25V", "+/- 1V"}));
        QCOMPARE(f->form.ComboBox3->maxVisibleItems(), 8);
        QVERIFY(f->form.ComboBox3->isEditable());
    }

    // --- Start and activation ---------------------------------------------

    // Before the first activation the digit selectors are empty; the
    // activation sets them to "0" without a change event, once.
    void activationSetsDigitsOnce() {
        // The fixture's window has already been activated and its backend is in place. Both must
        // go, because this test looks at a window before its first activation and counts the
        // accesses on its own ports.
        f.reset();
        test::RecordingPorts ports;
        const ScopedPortBackend backend(ports);
        TForm1 form;
        QCOMPARE(form.ComboBox1->currentIndex(), -1);
        QCOMPARE(form.ComboBox1->currentText(), QString());
        QSignalSpy changes1(form.ComboBox1, &EditCombo::changed);
        QSignalSpy changes4(form.ComboBox4, &EditCombo::changed);
        // A marker text. A change handler run by the activation would replace it with a computed
        // value, so finding it unchanged also covers ComboBox2, which has no signal spy.
        form.Valeurs->setText(QStringLiteral("témoin"));

        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (EditCombo* combo : {form.ComboBox1, form.ComboBox2, form.ComboBox4}) {
            QCOMPARE(combo->currentIndex(), 0);
            QCOMPARE(combo->currentText(), QStringLiteral("0"));
        }
        QCOMPARE(changes1.count() + changes4.count(), 0);
        QCOMPARE(form.Valeurs->text(), QStringLiteral("témoin"));
        QCOMPARE(NameOf(Focus()), QStringLiteral("selecS"));

        // Away to another window and back: the digits stay as chosen.
        Type(form.ComboBox2, QStringLiteral("7"));
        // A second top-level window takes the activation, so that the form is activated twice.
        // Setting the digits again the second time would turn the 7 in ComboBox2 back into 0.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("0"));
        QCOMPARE(form.ComboBox2->currentText(), QStringLiteral("7"));
        // The middle digit counts sixteens, so 7 gives 7 * 16 = 112.
        QCOMPARE(form.Valeurs->text(), QStringLiteral("112"));
        QCOMPARE(NameOf(Focus()), QStringLiteral("ComboBox2"));
        // Focus was in Panel1 when the other window took over. Changing windows does not count as
        // leaving Panel1, so no reset reached the ports.
        QVERIFY(ports.accesses.empty());
    }

    void initialState() {
        TForm1& form = f->form;
        // The range selector shows "+/- 10V" at start although no entry is selected. The text and
        // the index therefore disagree on purpose here, and the missing entry counts as range 0.
        QCOMPARE(form.ComboBox3->currentIndex(), -1);
        QCOMPARE(form.ComboBox3->currentText(), QStringLiteral("+/- 10V"));
        QVERIFY(form.SpeedButton2->isChecked());
        QVERIFY(!form.SpeedButton1->isChecked());
        // The output channels count from 1, SA1 and SA2, while the input channels count from 0,
        // EA0 to EA7.
        QCOMPARE(form.UpDownS->position(), 1);
        QCOMPARE(form.UpDownV->position(), 0);
        QCOMPARE(NameOf(Focus()), QStringLiteral("selecS"));
        QVERIFY(f->ports.accesses.empty());
        QVERIFY(f->reports.reports.isEmpty());
    }

    // --- Keyboard focus ---------------------------------------------------

    // Tab visits the eleven controls in order and wraps; leaving Panel1 by
    // Tab resets the outputs once, entering it does nothing.
    void tabCycle() {
        // selecS stands at both ends to prove the wrap: twelve names for eleven controls.
        // ComboBox3 is not in the list, since Tab passes over it and only a click gives it the
        // focus.
        const QStringList order{"selecS",   "ComboBox1", "ComboBox2", "ComboBox4",
                                "Valeurs",  "BitBtn2",   "compteur",  "SelecV",
                                "coeffa",   "coeffb",    "valX",      "selecS"};
        QStringList visited{NameOf(Focus())};
        QList<int> resetsAfter;
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(Focus(), Qt::Key_Tab);
            visited << NameOf(Focus());
            // The running total of port accesses after each Tab, not the accesses of that Tab
            // alone. It shows at which move a reset happened and that no later move added one.
            resetsAfter << static_cast<int>(f->ports.accesses.size());
        }
        QCOMPARE(visited, order);
        // One reset, on the move from Valeurs to BitBtn2.
        QCOMPARE(resetsAfter, (QList<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
        QCOMPARE(f->trace(), QStringList{reset});

        QStringList back{NameOf(Focus())};
        for (int i = 1; i < order.size(); ++i) {
            // Going backwards, the very first step leaves Panel1, from selecS to valX, and so
            // causes the second reset. The later step from BitBtn2 to Valeurs enters Panel1 and
            // adds nothing.
            QTest::keyClick(Focus(), Qt::Key_Backtab);
            back << NameOf(Focus());
        }
        // Reversed so that the backward walk can be compared with the same list as the forward
        // one.
        std::reverse(back.begin(), back.end());
        QCOMPARE(back, order);
        QCOMPARE(f->trace(), (QStringList{reset, reset}));  // selecS -> valX
    }

    void clickFocus_data() {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("resets");
        // Every row starts with the focus on selecS in Panel1. A reset is therefore expected
        // exactly where the click takes the focus to a control outside that panel.
        QTest::newRow("range selector takes the focus") << "ComboBox3" << "ComboBox3" << true;
        QTest::newRow("read-only edit takes the focus") << "compteur" << "compteur" << true;
        QTest::newRow("coefficient") << "coeffa" << "coeffa" << true;
        QTest::newRow("inside Panel1") << "Valeurs" << "Valeurs" << false;
        QTest::newRow("label takes nothing") << "Label6" << "selecS" << false;
        QTest::newRow("panel takes nothing") << "Panel2" << "selecS" << false;
    }
    void clickFocus() {
        QFETCH(QString, clicked);
        QFETCH(QString, focus);
        QFETCH(bool, resets);
        auto* target = f->form.findChild<QWidget*>(clicked);
        QVERIFY(target);
        QWidget* receiver = target;
        // The line edit of an editable combo box covers its text area and would get a real click
        // there. It passes the focus on to the combo box, so the combo's name is the one expected.
        if (auto* combo = qobject_cast<QComboBox*>(target)) receiver = combo->lineEdit();
        QTest::mouseClick(receiver, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(NameOf(Focus()), focus);
        QCOMPARE(f->trace(), resets ? QStringList{reset} : QStringList{});
    }

    // The speed buttons and the up-down arrows never take the focus, so
    // they never make the focus leave Panel1.
    void buttonsTakeNoFocus() {
        TForm1& form = f->form;
        Type(form.ComboBox1, QStringLiteral("3"));
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
        QTest::mouseClick(form.UpDownV->upArrow(), Qt::LeftButton);
        QCOMPARE(NameOf(Focus()), QStringLiteral("ComboBox1"));
        QCOMPARE(form.UpDownV->position(), 1);
        // The digit 3 in the first selector is 3 * 256 = 0x300. The only reset comes from
        // SpeedButton2; a second one here would mean that a click on a button or arrow had moved
        // the focus out of Panel1.
        QCOMPARE(f->trace(), (QStringList{"W16 0x250 0x0300", "W8 0x251 0x00", reset}));
        for (QWidget* w : {static_cast<QWidget*>(form.SpeedButton1), static_cast<QWidget*>(form.SpeedButton2),
                           static_cast<QWidget*>(form.UpDownS->upArrow()),
                           static_cast<QWidget*>(form.UpDownV->downArrow())}) {
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        }
    }

    // --- The button pair --------------------------------------------------

    void buttonPair_data() {
        // Each character is one click, in order. The last column tells which button of the pair
        // must be down at the end, with the same numbers.
        QTest::addColumn<QString>("clicks");  // 1 = Envoi, 2 = Remise à 0
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("down");
        QTest::newRow("Envoi at start") << "1" << 1 << "000"
                                        << QStringList{"W16 0x250 0x0000", "W8 0x251 0x00"} << 1;
        // A click on the button that is already down changes nothing in the pair, yet it must run
        // the send again. The action must therefore hang on the click and not on a change of the
        // checked state.
        QTest::newRow("Envoi already down sends again")
            << "11" << 1 << "fff"
            << QStringList{"W16 0x250 0x0fff", "W8 0x251 0x00", "W16 0x250 0x0fff", "W8 0x251 0x00"} << 1;
        // The channel chooses the port of the word write, 0x250 for SA1 and 0x252 for SA2. The
        // byte write to 0x251 that follows is the same for both.
        QTest::newRow("SA2") << "1" << 2 << "A5C" << QStringList{"W16 0x252 0x0a5c", "W8 0x251 0x00"} << 1;
        QTest::newRow("Remise à 0 already down resets") << "2" << 1 << "100" << QStringList{reset} << 2;
        QTest::newRow("each click runs its action")
            << "1221" << 1 << "100"
            << QStringList{"W16 0x250 0x0100", "W8 0x251 0x00", reset, reset, "W16 0x250 0x0100",
                           "W8 0x251 0x00"}
            << 1;
    }
    void buttonPair() {
        QFETCH(QString, clicks);
        QFETCH(int, channel);
        QFETCH(QString, digits);
        QFETCH(QStringList, expected);
        QFETCH(int, down);
        TForm1& form = f->form;
        // Set through the up-down itself, which does not move the focus. Everything up to the
        // clicks stays inside Panel1, so the trace holds only what the buttons did.
        form.UpDownS->setPosition(channel);
        Type(form.ComboBox1, digits.mid(0, 1));
        Type(form.ComboBox2, digits.mid(1, 1));
        Type(form.ComboBox4, digits.mid(2, 1));
        for (QChar c : clicks) {
            QTest::mouseClick(c == u'1' ? form.SpeedButton1 : form.SpeedButton2, Qt::LeftButton);
        }
        QCOMPARE(f->trace(), expected);
        QCOMPARE(form.SpeedButton1->isChecked(), down == 1);
        QCOMPARE(form.SpeedButton2->isChecked(), down == 2);
        QVERIFY(f->reports.reports.isEmpty());
    }

    // Other mouse buttons, and a release outside the button, do nothing.
    void notAClick() {
        TForm1& form = f->form;
        QTest::mouseClick(form.SpeedButton1, Qt::RightButton);
        QTest::mouseClick(form.SpeedButton1, Qt::MiddleButton);
        // The press is on the button but the release is 20 pixels outside it, which cancels the
        // click. Nothing is sent and the pair keeps its state.
        QTest::mousePress(form.SpeedButton1, Qt::LeftButton);
        QTest::mouseMove(form.SpeedButton1, QPoint(-20, -20));
        QTest::mouseRelease(form.SpeedButton1, Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(f->ports.accesses.empty());
        QVERIFY(form.SpeedButton2->isChecked());
    }

    // A digit selector without an entry: Valeurs empty, Envoi refused.
    void incompleteValueIsRefused() {
        TForm1& form = f->form;
        // "x" is not a hex digit, so the selector has no entry and no value can be formed,
        // although the other two digits are still "0".
        Type(form.ComboBox2, QStringLiteral("x"));
        QCOMPARE(form.Valeurs->text(), QString());
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QVERIFY(f->ports.accesses.empty());
        QCOMPARE(f->reports.texts(),
                 QStringList{"Valeur incomplète : choisir un chiffre dans chaque case."});
        QVERIFY(form.SpeedButton2->isChecked());  // nothing was sent
        // Remise à 0 does not care about the digits.
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
        QCOMPARE(f->trace(), QStringList{reset});
    }

    // --- The selectors ------------------------------------------------------

    void digitSelector_data() {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("valeurs");
        // The three selectors count 256, 16 and 1. So "B" in the first gives 11 * 256 = 2816, "9"
        // in the middle 9 * 16 = 144 and "f" in the last 15.
        QTest::newRow("upper-case digit") << "ComboBox1" << "B" << 11 << "2816";
        QTest::newRow("lower-case digit") << "ComboBox1" << "a" << 10 << "2560";
        QTest::newRow("least significant") << "ComboBox4" << "f" << 15 << "15";
        QTest::newRow("middle") << "ComboBox2" << "9" << 9 << "144";
        QTest::newRow("not a digit") << "ComboBox1" << "g" << -1 << "";
        // The first key alone selects entry 1; the second makes the text "12", which matches no
        // entry, so the selection and Valeurs are cleared again.
        QTest::newRow("two digits") << "ComboBox4" << "12" << -1 << "";
        QTest::newRow("blank around") << "ComboBox2" << " 1" << -1 << "";
        QTest::newRow("deleted") << "ComboBox2" << "" << -1 << "";
    }
    // Each edit raises the change event; a typed hex digit selects its
    // entry, anything else none; the list never grows.
    void digitSelector() {
        QFETCH(QString, selector);
        QFETCH(QString, typed);
        QFETCH(int, index);
        QFETCH(QString, valeurs);
        auto* combo = f->form.findChild<EditCombo*>(selector);
        QSignalSpy changes(combo, &EditCombo::changed);
        Type(combo, typed);
        // At least one, because typing raises a change for each edit and rows differ in how many
        // keys they send.
        QVERIFY(changes.count() >= 1);
        QCOMPARE(combo->currentIndex(), index);
        // The text stays as typed: "a" selects entry 10 but is not rewritten as "A".
        QCOMPARE(combo->currentText(), typed);
        QCOMPARE(f->form.Valeurs->text(), valeurs);
        // Return makes a standard editable combo box add unknown text to its list. The count of 16
        // shows that this is turned off, which matters because an added entry would have an index
        // that is no digit.
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(combo->count(), 16);
        QVERIFY(f->ports.accesses.empty());
    }

    // Choosing with the arrow keys and the wheel raises the change event.
    void digitChoiceByKeysAndWheel() {
        TForm1& form = f->form;
        form.ComboBox2->setFocus();
        // From "0", two Downs reach "2", worth 2 * 16 = 32, and one Up goes back to 16.
        QTest::keyClick(form.ComboBox2, Qt::Key_Down);
        QTest::keyClick(form.ComboBox2, Qt::Key_Down);
        QCOMPARE(form.ComboBox2->currentText(), QStringLiteral("2"));
        QCOMPARE(form.Valeurs->text(), QStringLiteral("32"));
        QTest::keyClick(form.ComboBox2, Qt::Key_Up);
        QCOMPARE(form.Valeurs->text(), QStringLiteral("16"));

        form.ComboBox4->setFocus();  // the wheel acts on the focused selector only
        const QPoint centre = form.ComboBox4->rect().center();
        // An angle of -120 is one notch towards the user and moves to the next entry. ComboBox4
        // goes from 0 to 1, which adds 1 to the 16 already set and gives 17.
        QWheelEvent wheel(centre, form.ComboBox4->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form.ComboBox4, &wheel);
        QCOMPARE(form.ComboBox4->currentText(), QStringLiteral("1"));
        QCOMPARE(form.Valeurs->text(), QStringLiteral("17"));
        QVERIFY(f->ports.accesses.empty());
    }

    // The range reaches the card only with a reading; an edit that leaves
    // no entry selected counts as range 0.
    void rangeSelector_data() {
        QTest::addColumn<int>("downKeys");
        QTest::addColumn<QString>("typed");  // null: no typing
        QTest::addColumn<int>("calibreAfter");
        QTest::addColumn<QString>("rangeWrite");
        // With no entry selected at start, the first Down selects entry 0. Two Downs therefore
        // give range 1 and five give range 4.
        QTest::newRow("start: no entry, range 0") << 0 << QString() << 0 << "W8 0x254 0x00";
        QTest::newRow("+/- 5V") << 2 << QString() << 1 << "W8 0x254 0x01";
        QTest::newRow("+/- 1V") << 5 << QString() << 4 << "W8 0x254 0x04";
        // "+/- 5" is only part of an entry and selects none, so the range falls back from 1 to 0.
        // The row after it shows that a whole entry is matched without regard to case.
        QTest::newRow("+/- 5V, then typed over") << 2 << "+/- 5" << 0 << "W8 0x254 0x00";
        QTest::newRow("typed entry selects it") << 0 << "+/- 2,5v" << 2 << "W8 0x254 0x02";
    }
    void rangeSelector() {
        QFETCH(int, downKeys);
        QFETCH(QString, typed);
        QFETCH(int, calibreAfter);
        QFETCH(QString, rangeWrite);
        TForm1& form = f->form;
        QTest::mouseClick(form.ComboBox3->lineEdit(), Qt::LeftButton);
        f->ports.accesses.clear();  // the reset of leaving Panel1
        for (int i = 0; i < downKeys; ++i) QTest::keyClick(form.ComboBox3, Qt::Key_Down);
        // Null and empty differ here: a null string means that nothing is typed, while an empty
        // one would delete the text.
        if (!typed.isNull()) Type(form.ComboBox3, typed);
        // calibre follows the selector at once, but the card sees nothing until a reading is made.
        QCOMPARE(int(calibre), calibreAfter);
        QVERIFY(f->ports.accesses.empty());
        QCOMPARE(form.ComboBox3->count(), 5);

        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // The focus has already left Panel1, so the trace starts with the reading itself and the
        // range write is its second access. value() gives an empty string instead of failing hard
        // when the trace is too short.
        QCOMPARE(f->trace().value(1), rangeWrite);
    }

    // --- Up-downs -----------------------------------------------------------

    void upDowns_data() {
        QTest::addColumn<QString>("updown");
        QTest::addColumn<QString>("steps");  // keys U/D on the edit, arrows u/d
        QTest::addColumn<QString>("shown");
        QTest::newRow("Down at start stays at the minimum") << "UpDownS" << "D" << "1";
        QTest::newRow("Up") << "UpDownS" << "U" << "2";
        QTest::newRow("no wrap at the maximum") << "UpDownS" << "UUU" << "2";
        QTest::newRow("back down") << "UpDownS" << "UD" << "1";
        QTest::newRow("arrows") << "UpDownS" << "u" << "2";
        // Nine steps from 0 would reach 9, so the row proves the stop at 7.
        QTest::newRow("input channel to 7 and no further") << "UpDownV" << "UUUUUUUUU" << "7";
        QTest::newRow("input arrows") << "UpDownV" << "uuudd" << "1";
        QTest::newRow("input no wrap at 0") << "UpDownV" << "d" << "0";
    }
    void upDowns() {
        QFETCH(QString, updown);
        QFETCH(QString, steps);
        QFETCH(QString, shown);
        auto* upDown = f->form.findChild<UpDown*>(updown);
        QLineEdit* edit = updown == QLatin1String("UpDownS") ? f->form.selecS : f->form.SelecV;
        // Keys need the focus on the edit. For SelecV this click leaves Panel1 and records a
        // reset, which is cleared. Rows with arrows only skip this, so the last check also proves
        // that the arrows cause no reset.
        if (steps.contains(u'U') || steps.contains(u'D')) {
            QTest::mouseClick(edit, Qt::LeftButton);
            f->ports.accesses.clear();
        }
        for (QChar step : steps) {
            if (step == u'U') QTest::keyClick(edit, Qt::Key_Up);
            if (step == u'D') QTest::keyClick(edit, Qt::Key_Down);
            if (step == u'u') QTest::mouseClick(upDown->upArrow(), Qt::LeftButton);
            if (step == u'd') QTest::mouseClick(upDown->downArrow(), Qt::LeftButton);
        }
        QCOMPARE(edit->text(), shown);
        QCOMPARE(QString::number(upDown->position()), shown);
        QVERIFY(f->ports.accesses.empty());
    }

    // --- What a screen reader is told ----------------------------------------

    void spokenResults_data() {
        // U: Up on the output channel; F: F in each digit; E: Envoi;
        // R: Remise à 0; V: Up on the input channel; 5: the +/- 5V range
        // set; O: a reading's coefficient that overflows; L: Lecture.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("said");
        // With the default coefficients, N = 4095 gives 4095 * 0.00488 - 10 = 9.9836.
        const QString reading = QStringLiteral("EA0, calibre ±10 V : N = 4095, X = 9.9836 volts");
        const QString atZero = QStringLiteral("Sorties remises à 0 V");
        QTest::newRow("a send to SA2") << "UFE"
                                       << QStringList{"SA2", "F", "F", "F", "SA2 : 0xFFF envoyé"};
        QTest::newRow("Remise à 0") << "R" << QStringList{atZero};
        // The send leaves the outputs set, so the reset caused by moving to BitBtn2 is news and is
        // said before the reading. In the next row the same reset reaches the port but is not
        // said, as the outputs were already at 0 V.
        QTest::newRow("leaving the output side after a send")
            << "EL" << QStringList{"SA1 : 0x000 envoyé", atZero, reading};
        QTest::newRow("leaving it with the outputs at 0 V") << "L" << QStringList{reading};
        // X is the same as on ±10 V because the range does not alter the coefficients; the
        // operator has to adapt a and b.
        QTest::newRow("a reading on EA2, +/- 5V")
            << "VV5L" << QStringList{"EA1", "EA2", "EA2, calibre ±5 V : N = 4095, X = 9.9836 volts"};
        QTest::newRow("a reading that fails") << "OL" << QStringList{};
    }
    // Each action's result is said once, in words, by a notice the screen
    // does not show.
    void spokenResults() {
        QFETCH(QString, steps);
        QFETCH(QStringList, said);
        TForm1& form = f->form;
        // Word answers are used up in order by 16-bit reads. Leaving Panel1 takes the 0 and the
        // reading takes 4095; steps that never leave Panel1 do not reach the second one.
        f->ports.wordAnswers = {0, 4095};  // the reset leaving Panel1, then the result
        for (QChar step : steps) {
            switch (step.unicode()) {
            case 'U': form.selecS->setFocus(); QTest::keyClick(form.selecS, Qt::Key_Up); break;
            case 'V': form.SelecV->setFocus(); QTest::keyClick(form.SelecV, Qt::Key_Up); break;
            case 'F':
                for (EditCombo* digit : {form.ComboBox1, form.ComboBox2, form.ComboBox4}) Type(digit, "F");
                break;
            case 'E': QTest::mouseClick(form.SpeedButton1, Qt::LeftButton); break;
            case 'R': QTest::mouseClick(form.SpeedButton2, Qt::LeftButton); break;
            case '5': form.ComboBox3->select(1); break;
            case 'O': form.coeffa->setText(QStringLiteral("1e400")); break;
            case 'L': QTest::mouseClick(form.BitBtn2, Qt::LeftButton); break;
            }
        }
        QCOMPARE(form.notice()->said(), said);
        QVERIFY(!form.notice()->isVisible());
        // A failed reading is told by a report instead of the notice, so exactly one of the two
        // speaks.
        QCOMPARE(f->reports.reports.size(), steps.contains(u'O') ? 1 : 0);
    }

    void fieldsReadWhole_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selectionTold");
        QTest::newRow("one character") << "selecS" << "1" << false;
        QTest::newRow("four digits") << "Valeurs" << "4095" << false;
        QTest::newRow("N") << "compteur" << "4095" << false;
        QTest::newRow("a, which can be typed over") << "coeffa" << "0.00488" << true;
        QTest::newRow("X") << "valX" << "9,9836" << false;
    }
    // A field's text is one run of attributes from its first character to
    // its last, whatever the offset asked; a read-only field's selection is
    // not told, an editable one's is.
    void fieldsReadWhole() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, selectionTold);
        auto* edit = f->form.findChild<QLineEdit*>(field);
        QVERIFY(edit);
        edit->setText(text);
        // Qt keeps this interface and owns it, so the test must not delete it.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(reader && reader->textInterface());
        QCOMPARE(reader->role(), QAccessible::EditableText);
        QCOMPARE(reader->text(QAccessible::Value), text);
        QAccessibleTextInterface* read = reader->textInterface();
        QCOMPARE(read->text(0, read->characterCount()), text);
        for (int offset = 0; offset < text.size(); ++offset) {
            // The -1 start values make a call that leaves start and end untouched fail the
            // comparisons.
            int start = -1, end = -1;
            read->attributes(offset, &start, &end);
            QCOMPARE(start, 0);
            // The end is one past the last character, so "4095" gives the run from 0 to 4 for each
            // of its offsets.
            QCOMPARE(end, static_cast<int>(text.size()));
        }
        QCOMPARE(reader->state().readOnly, edit->isReadOnly());
        // selectAll() selects the text of a read-only field too. The count of 0 expected there
        // shows that the selection is hidden from the reader, not absent.
        edit->selectAll();
        QCOMPARE(read->selectionCount(), selectionTold ? 1 : 0);
    }

    // --- Readings -----------------------------------------------------------

    // Right after start, "Lecture" first resets the outputs (the focus
    // leaves Panel1), then reads input 0 on range 0 of the simulated card.
    void readingRightAfterStart() {
        f.reset();
        SimulatedCard card;
        test::TraceFile out;
        // The trace sits between the window and the simulated card: it passes the accesses on and
        // writes them to the file. It needs both, so they are declared before it.
        TracePorts trace(card, out.file);
        const ScopedPortBackend backend(trace);
        test::ReportLog reports;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(NameOf(Focus()), QStringLiteral("BitBtn2"));
        QCOMPARE(form.compteur->text(), QStringLiteral("2048"));
        // Mid-scale 2048 gives 2048 * 0.00488 - 10 = -0.00576. The digits at the end are the
        // rounding error of the double, shown because X is written with 15 significant digits.
        QCOMPARE(form.valX->text(), QStringLiteral("-0.00576000000000043"));
        QCOMPARE(form.valX->cursorPosition(), 0);  // shows the sign and the first digits
        QCOMPARE(form.coeffa->text(), QStringLiteral("0.00488"));

        // The order is the protocol of a reading: the reset first, then the writes to 0x253, 0x254
        // and 0x256, then reads of 0x255 that end with 0x00, and only then the result from 0x256.
        // 0x0800 is the 2048 shown in compteur.
        QCOMPARE(out.lines(), (QStringList{"R16 0x252 0x0000", "W8 0x253 0x00", "W8 0x254 0x00", "W16 0x256 0x0000",
                                     "R8 0x255 0x01", "R8 0x255 0x01", "R8 0x255 0x01", "R8 0x255 0x00",
                                     "R16 0x256 0x0800"}));
        QVERIFY(reports.reports.isEmpty());

        // The next reading, focus already on the input side: no reset.
        form.UpDownV->setPosition(2);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // The 20 V span has 4096 steps, so +5 V is a quarter of it: 2048 + 1024 = 3072.
        QCOMPARE(form.compteur->text(), QStringLiteral("3072"));  // EA2: +5 V on ±10 V
    }

    void readingFields_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("aAfter");
        QTest::addColumn<QString>("bAfter");
        QTest::addColumn<QString>("valX");
        QTest::newRow("defaults, full scale") << "0.00488" << "-10" << 4095 << "0.00488" << "-10" << "9.9836";
        // Blanks around a number and an exponent are accepted, and the field keeps the text as
        // typed: 0.002 * 1000 + 0 = 2.
        QTest::newRow("blanks and exponent") << "  2e-3  " << "0" << 1000 << "  2e-3  " << "0" << "2";
        // One unreadable coefficient puts both back to their defaults, even though 0.005 is valid
        // here. X is then worked out with the defaults: 1 * 0.00488 - 10 = -9.99512.
        QTest::newRow("letters fall back to defaults") << "0.005" << "abc" << 1 << "0.00488" << "-10"
                                                       << "-9.99512";
        QTest::newRow("empty falls back") << "" << "-10" << 0 << "0.00488" << "-10" << "-10";
        QTest::newRow("comma is not the separator here") << "0,005" << "0" << 1 << "0.00488" << "-10"
                                                         << "-9.99512";
    }
    // The reading writes through the window's fields in UTF-8.
    void readingFields() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, n);
        QFETCH(QString, aAfter);
        QFETCH(QString, bAfter);
        QFETCH(QString, valX);
        TForm1& form = f->form;
        // A precondition of the rows: they are written with a point, and the "0,005" row counts as
        // unreadable only under this separator.
        QCOMPARE(form.decimalSeparator(), '.');
        form.coeffa->setText(a);
        form.coeffb->setText(b);
        f->ports.wordAnswers = {0, static_cast<std::uint16_t>(n)};  // reset, then result
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(form.compteur->text(), QString::number(n));
        QCOMPARE(form.valX->text(), valX);
        QCOMPARE(form.coeffa->text(), aAfter);
        QCOMPARE(form.coeffb->text(), bAfter);
        QVERIFY(f->reports.reports.isEmpty());
    }

    // An overflow ends the reading with a report; the later steps do not
    // run: valX keeps its text and the coefficients are not reset.
    void readingOverflowIsReported() {
        TForm1& form = f->form;
        // Marker texts: a step that ran in spite of the overflow would overwrite them. "zz" does
        // the same for the coefficients, as it would trigger the fallback to the defaults if that
        // step were reached.
        form.compteur->setText(QStringLiteral("avant"));
        form.valX->setText(QStringLiteral("avant"));
        form.coeffa->setText(QStringLiteral("1e400"));
        form.coeffb->setText(QStringLiteral("zz"));
        f->ports.wordAnswers = {0, 7};
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(f->reports.reports.size(), 1);
        QCOMPARE(f->reports.reports[0].caption, QStringLiteral("main_window_test"));
        QCOMPARE(f->reports.reports[0].text, QStringLiteral("Débordement en virgule flottante."));
        QCOMPARE(form.compteur->text(), QStringLiteral("avant"));
        QCOMPARE(form.valX->text(), QStringLiteral("avant"));
        QCOMPARE(form.coeffa->text(), QStringLiteral("1e400"));
        QCOMPARE(form.coeffb->text(), QStringLiteral("zz"));
        QCOMPARE(f->trace().last(), QStringLiteral("R16 0x256 0x0007"));  // the conversion took place

        // X beyond double: compteur already shows N, valX is emptied.
        form.coeffa->setText(QStringLiteral("1e305"));
        form.coeffb->setText(QStringLiteral("0"));
        // Only one answer this time. The first click left the focus on BitBtn2, so no reset comes
        // before the result.
        f->ports.wordAnswers = {65535};
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(f->reports.reports.size(), 2);
        QCOMPARE(form.compteur->text(), QStringLiteral("65535"));
        // 65535 * 1e305 is about 6.6e309, beyond the largest double of about 1.8e308. Here the
        // coefficients are readable, so the failure comes later than in the first case, after N
        // has been written.
        QCOMPARE(form.valX->text(), QString());
    }

    // --- Decimal separator --------------------------------------------------

    void decimalSeparatorOfLocale_data() {
        QTest::addColumn<QString>("locale");
        // A single char, so the separators that Arabic and Persian use, which are not ASCII,
        // cannot be given back and '.' stands in for them.
        QTest::addColumn<char>("separator");
        QTest::newRow("C") << "C" << '.';
        QTest::newRow("French") << "fr_FR" << ',';
        QTest::newRow("English") << "en_US" << '.';
        QTest::newRow("German") << "de_DE" << ',';
        QTest::newRow("Arabic, not ASCII") << "ar_EG" << '.';
        QTest::newRow("Persian, not ASCII") << "fa_IR" << '.';
    }
    void decimalSeparatorOfLocale() {
        QFETCH(QString, locale);
        QFETCH(char, separator);
        QCOMPARE(DecimalSeparatorOf(QLocale(locale)), separator);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
