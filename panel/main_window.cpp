#include "panel/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "panel/actions/output_actions.h"
#include "panel/actions/reading.h"
#include "card/converter.h"
#include "panel/bit_button.h"
#include "panel/button_pair.h"
#include "panel/click_label.h"
#include "panel/decimal_separator.h"
#include "panel/edit_combo.h"
#include "panel/error_report.h"
#include "panel/fonts.h"
#include "panel/icon.h"
#include "panel/info.h"
#include "panel/line_edit_fields.h"
#include "panel/panel.h"
#include "panel/reader_access.h"
#include "panel/shortcuts.h"
#include "panel/speed_button.h"
#include "panel/up_down.h"
#include "screen_reader/spoken_notice.h"
#include "screen_reader/whole_text_edit.h"

namespace vantrel::ui {
namespace {

constexpr int clientWidth = 377;
constexpr int clientHeight = 346;
constexpr int panel1Width = 161;
constexpr int panel2Width = 209;
constexpr int panel3Height = 128;
const QColor sideColour(204, 221, 221);
const QColor conversionColour(221, 238, 238);
const QColor silver(192, 192, 192);

template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Labels size themselves to their captions and paint in their parent's
// colour.
QLabel* MakeLabel(const char* name, const char* caption, int left, int top, QWidget* parent) {
    auto* label = Named(new QLabel(QString::fromUtf8(caption), parent), name);
    label->setMargin(0);
    label->setIndent(0);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* MakeEdit(const char* name, const char* text, bool readOnly, QRect geometry,
                    QWidget* parent) {
    // Read whole by a screen reader, as shown.
    auto* edit = Named(new reader::WholeTextEdit(QString::fromUtf8(text), parent), name);
    edit->setReadOnly(readOnly);
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->setGeometry(geometry);
    edit->setCursorPosition(0);
    return edit;
}

QStringList HexDigits() {
    return {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
            QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
            QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("A"), QStringLiteral("B"),
            QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
}

QStringList Ranges() {
    QStringList names;
    for (const std::string_view name : rangeNames)
        names.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    return names;
}

// The range a selector's index reads on, as it is said: "±5 V".
QString SpokenRange(int selectorIndex) {
    const std::string_view name = rangeNames[SelectedRange(selectorIndex)];
    return reader::SpokenRange(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

// A digit as its selector shows it, in capitals.
QString HexDigit(int index) { return index < 0 ? QStringLiteral("?") : QString::number(index, 16).toUpper(); }

const QString outputsAtZero = QStringLiteral("Sorties remises à 0 V");

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), decimalSeparator_(DecimalSeparatorOf(QLocale::system())) {
    InstallReaderRoles();  // before any control is made known to a reader
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(caption));
    setWindowIcon(PanelIcon());
    setFont(PanelFont(11));
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Dark));
    setPalette(background);
    setAutoFillBackground(true);

    Panel1 = Named(new Panel(sideColour, Bevel::raised, Bevel::none, 1, this), "Panel1");
    Panel2 = Named(new Panel(sideColour, Bevel::raised, Bevel::none, 1, this), "Panel2");

    Label20 = Named(new ClickLabel(QStringLiteral("i"), this), "Label20");
    Label20->setFont(PanelFont(16, true));
    QPalette silverText = Label20->palette();
    silverText.setColor(QPalette::WindowText, silver);
    Label20->setPalette(silverText);
    Label20->move(162, 264);
    Label20->adjustSize();

    // Output side.
    Label1 = MakeLabel("Label1", "CNA Convertisseurs ", 8, 8, Panel1);
    Label4 = MakeLabel("Label4", "numérique-analogique", 8, 24, Panel1);
    Label2 = MakeLabel("Label2", "( sorties SA1 et SA2)", 8, 40, Panel1);
    Label7 = MakeLabel("Label7", "Voie (sortie SA)", 8, 64, Panel1);
    selecS = MakeEdit("selecS", "1", true, {88, 64, 25, 21}, Panel1);
    UpDownS = Named(new UpDown(1, 2, Panel1), "UpDownS");
    UpDownS->setGeometry(113, 64, 12, 21);
    UpDownS->associate(selecS);
    Label3 = MakeLabel("Label3", "Chosir la valeur  (base 16):", 8, 104, Panel1);
    ComboBox1 = Named(new EditCombo(HexDigits(), 16, Panel1), "ComboBox1");
    ComboBox1->setGeometry(8, 120, 33, 21);
    ComboBox2 = Named(new EditCombo(HexDigits(), 16, Panel1), "ComboBox2");
    ComboBox2->setGeometry(40, 120, 33, 21);
    ComboBox4 = Named(new EditCombo(HexDigits(), 16, Panel1), "ComboBox4");
    ComboBox4->setGeometry(72, 120, 33, 21);
    Label19 = MakeLabel("Label19", "s'écrit en base 10", 8, 160, Panel1);
    Valeurs = MakeEdit("Valeurs", "0", true, {104, 152, 41, 21}, Panel1);
    group1 = new QButtonGroup(this);
    group1->setObjectName(QStringLiteral("group1"));
    group1->setExclusive(true);
    SpeedButton1 = Named(new SpeedButton(QStringLiteral("Envoi"), group1, Panel1), "SpeedButton1");
    SpeedButton1->setGeometry(40, 192, 81, 22);
    SpeedButton2 =
        Named(new SpeedButton(QStringLiteral("Remise à 0"), group1, Panel1), "SpeedButton2");
    SpeedButton2->setGeometry(40, 216, 81, 22);
    SpeedButton2->setChecked(true);

    // Input side.
    Label8 = MakeLabel("Label8", "CAN Convertisseurs ", 32, 8, Panel2);
    Label9 = MakeLabel("Label9", "analogique-numérique ", 32, 24, Panel2);
    Label10 = MakeLabel("Label10", "(entrées EA0 à EA7)", 40, 40, Panel2);
    Label5 = MakeLabel("Label5", "Voie (Entrée EA)", 16, 72, Panel2);
    Label6 = MakeLabel("Label6", "Calibre", 128, 72, Panel2);
    SelecV = MakeEdit("SelecV", "0", true, {24, 88, 49, 21}, Panel2);
    UpDownV = Named(new UpDown(0, 7, Panel2), "UpDownV");
    UpDownV->setGeometry(73, 88, 12, 21);
    UpDownV->associate(SelecV);
    ComboBox3 = Named(new EditCombo(Ranges(), 8, Panel2), "ComboBox3");
    ComboBox3->setGeometry(120, 88, 73, 21);
    ComboBox3->showUnselected(QStringLiteral("+/- 10V"));
    ComboBox3->setFocusPolicy(Qt::ClickFocus);
    BitBtn2 = Named(new BitButton(QStringLiteral("Lecture"), Panel2), "BitBtn2");
    BitBtn2->setGeometry(8, 128, 65, 25);
    BitBtn2->setFocusPolicy(Qt::StrongFocus);
    Label13 = MakeLabel("Label13", "N=", 88, 136, Panel2);
    compteur = MakeEdit("compteur", "", true, {104, 128, 57, 21}, Panel2);
    Label21 = MakeLabel("Label21", "Base 10", 168, 136, Panel2);
    Panel3 = Named(new Panel(conversionColour, Bevel::raised, Bevel::lowered, 2, Panel2), "Panel3");

    // Conversion.
    Label11 = MakeLabel("Label11", "Conversion : X=a.N+b", 8, 8, Panel3);
    Label12 = MakeLabel("Label12", "a=", 8, 24, Panel3);
    coeffa = MakeEdit("coeffa", "0.00488", false, {24, 24, 49, 21}, Panel3);
    Label14 = MakeLabel("Label14", "b=", 8, 56, Panel3);
    coeffb = MakeEdit("coeffb", "-10", false, {24, 56, 33, 21}, Panel3);
    Label15 = MakeLabel("Label15", "X=", 88, 40, Panel3);
    valX = MakeEdit("valX", "", true, {104, 32, 57, 21}, Panel3);
    Label16 = MakeLabel("Label16", "V", 168, 40, Panel3);
    Label17 = MakeLabel("Label17", "Les valeurs de a et b peuvent être ", 8, 80, Panel3);
    Label18 = MakeLabel("Label18", "modifiées (en fonction du calibre p.ex)", 8, 96, Panel3);
    notice_ = new reader::SpokenNotice(this);

    // The Tab key visits these, in this order, and nothing else.
    QWidget* const tabOrder[] = {selecS, ComboBox1, ComboBox2, ComboBox4, Valeurs, BitBtn2,
                                 compteur, SelecV, coeffa, coeffb, valX};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }

    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(ComboBox1, &EditCombo::changed, this, guarded(&TForm1::ComboBox1Change));
    connect(ComboBox2, &EditCombo::changed, this, guarded(&TForm1::ComboBox1Change));
    connect(ComboBox4, &EditCombo::changed, this, guarded(&TForm1::ComboBox1Change));
    connect(SpeedButton1, &QToolButton::clicked, this, guarded(&TForm1::SpeedButton1Click));
    connect(SpeedButton2, &QToolButton::clicked, this, guarded(&TForm1::SpeedButton2Click));
    connect(ComboBox3, &EditCombo::changed, this, guarded(&TForm1::ComboBox3Change));
    connect(BitBtn2, &QPushButton::clicked, this, guarded(&TForm1::BitBtn2Click));
    connect(Label20, &ClickLabel::clicked, this, guarded(&TForm1::Label20Click));
    connect(qApp, &QApplication::focusChanged, this, &TForm1::focusMoved);
    connect(selecS, &QLineEdit::textChanged, this, [this] { sayChannel(selecS, "SA"); });
    connect(SelecV, &QLineEdit::textChanged, this, [this] { sayChannel(SelecV, "EA"); });
    // A choice in a selector under the reader's focus: the value chosen.
    for (EditCombo* digit : {ComboBox1, ComboBox2, ComboBox4})
        connect(digit, &EditCombo::changed, this, [this, digit] {
            if (digit->hasFocus()) notice_->say(HexDigit(digit->currentIndex()));
        });
    connect(ComboBox3, &EditCombo::changed, this, [this] {
        if (ComboBox3->hasFocus()) notice_->say(QStringLiteral("Calibre ") + SpokenRange(ComboBox3->currentIndex()));
    });
    qApp->installEventFilter(this);

    NameControlsForReaders(*this);
    InstallShortcuts(*this);

    move(194, 119);
    resize(clientWidth, clientHeight);
    layOut();
    selecS->setFocus();
}

TForm1::~TForm1() {
    // The controls and the application outlive this part of the window while
    // it is taken down: no signal of theirs may reach a handler any more.
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// --- Handlers ---------------------------------------------------------------

void TForm1::FormActivate() {
    ComboBox1->select(0);
    ComboBox2->select(0);
    ComboBox4->select(0);
}

void TForm1::ComboBox1Change() {
    Valeurs->setText(QString::fromStdString(
        OutputValueText(ComboBox1->currentIndex(), ComboBox2->currentIndex(),
                        ComboBox4->currentIndex())));
}

void TForm1::SpeedButton1Click() {
    RunPairAction(*SpeedButton1, *SpeedButton2, [this] {
        SendAction(SpeedButton1->isChecked(), UpDownS->position(), ComboBox1->currentIndex(),
                   ComboBox2->currentIndex(), ComboBox4->currentIndex());
    });
    if (!SpeedButton1->isChecked()) return;
    QString digits;
    for (const EditCombo* digit : {ComboBox1, ComboBox2, ComboBox4}) digits += HexDigit(digit->currentIndex());
    notice_->say(QStringLiteral("SA%1 : 0x%2 envoyé").arg(UpDownS->position() == 1 ? 1 : 2).arg(digits));
}

void TForm1::SpeedButton2Click() {
    RunPairAction(*SpeedButton2, *SpeedButton1, [this] { ResetAction(SpeedButton2->isChecked()); });
    if (SpeedButton2->isChecked()) notice_->say(outputsAtZero);
}

void TForm1::Panel1Exit() {
    const bool wereSet = !SpeedButton2->isChecked();
    ResetOutputs();
    // The outputs are at 0 V now: the pair says so, and so does the reader
    // when they were not already.
    SpeedButton2->setChecked(true);
    if (wereSet) notice_->say(outputsAtZero);
}

void TForm1::ComboBox3Change() { SelectedRange(ComboBox3->currentIndex()); }

void TForm1::BitBtn2Click() {
    LineEditFields fields(coeffa, coeffb, compteur, valX);
    TakeReading(ComboBox3->currentIndex(), UpDownV->position(), fields, decimalSeparator_);
    notice_->say(QStringLiteral("EA%1, calibre %2 : N = %3, X = %4 volts")
                     .arg(UpDownV->position())
                     .arg(SpokenRange(ComboBox3->currentIndex()), compteur->text(), valX->text()));
}

void TForm1::FormClose() {
    ResetOutputs();
    outputsResetByClose_ = true;
}

void TForm1::Label20Click() {
    if (!info_) return;
    info_->exec();
    // Back to this window, the focus on the control that held it, even
    // where no window manager hands the activation back.
    activateWindow();
}

// --- Events -----------------------------------------------------------------

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        RunGuarded([this] { FormActivate(); });
    }
    return QWidget::event(event);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        decimalSeparator_ = DecimalSeparatorOf(QLocale::system());
    }
    QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A refused reset is reported, and the window closes all the same: a
    // panel that can never be closed would be worse than an output left set.
    RunGuarded([this] { FormClose(); });
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    layOut();
    QWidget::resizeEvent(event);
}

void TForm1::focusMoved(QWidget*, QWidget* now) {
    // Compared with the control of this window that last held the focus,
    // so that opening another window (Info, a report, a dropped-down list)
    // or another program and coming back raises nothing, while a click that
    // comes back straight onto the input side is a move like any other.
    if (!now || now->window() != this) return;
    QWidget* const previous = lastFocus_;
    lastFocus_ = now;
    if (previous && Panel1->isAncestorOf(previous) && !Panel1->isAncestorOf(now)) {
        RunGuarded([this] { Panel1Exit(); }, &ReportFailureAfterClick);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A press on this window while another one is active first makes this
    // window active, with the focus back on its control, as the window
    // system does: the press then moves the focus from there, before the
    // pressed control acts.
    if (event->type() == QEvent::MouseButtonPress && !isActiveWindow() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        QApplication::setActiveWindow(this);
        activateWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::sayChannel(QLineEdit* edit, const char* prefix) {
    // A step of the selector under the reader's focus: the channel chosen.
    if (edit->hasFocus()) notice_->say(QLatin1String(prefix) + edit->text());
}

void TForm1::layOut() {
    // The side panels keep their widths at the edges over the full height;
    // the conversion panel keeps its height at the bottom of Panel2.
    const int h = height();
    Panel1->setGeometry(0, 0, panel1Width, h);
    Panel2->setGeometry(width() - panel2Width, 0, panel2Width, h);
    Panel3->setGeometry(1, h - panel3Height - 1, panel2Width - 2, panel3Height);
}

}  // namespace vantrel::ui
