/*
 * Fills a small dialog with one read-only text and lays an OK button over it. The constructor
 * places both by hand, without a layout, as children that Qt deletes with the dialog. From then on
 * the event handlers keep the text as large as the window, give it the focus at each opening and
 * decide which keys may close the dialog.
 */
#include "panel/info.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>

#include "panel/fonts.h"

namespace vantrel::ui {

TForm3::TForm3(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Info"));
    // Escape does nothing here (see keyPressEvent): a reader says what closes it.
    setAccessibleDescription(QStringLiteral("Entrée ferme la fenêtre"));
    setFont(PanelFont(11));
    QPalette window = palette();
    window.setColor(QPalette::Window, window.color(QPalette::Base));
    setPalette(window);

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // A reader names a text by its label, or else by this.
    Memo1->setAccessibleName(QStringLiteral("Informations"));
    // Has to follow setReadOnly, which resets these flags and would drop the keyboard selection.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setTabChangesFocus(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QTextEdit::NoWrap);
    QPalette teal = Memo1->palette();
    teal.setColor(QPalette::Base, QColor(0, 128, 128));
    Memo1->setPalette(teal);
    Memo1->document()->setDocumentMargin(1);
    Memo1->setPlainText(QStringLiteral("Panneau des convertisseurs\n"
                                       "Équipe du projet Vantrel\n"
                                       "Logiciel libre"));
    // setAlignment acts on the selected paragraphs: without the selection only the first of the
    // three lines would be centred. Moving the cursor then clears the highlight.
    Memo1->selectAll();
    Memo1->setAlignment(Qt::AlignHCenter);
    Memo1->moveCursor(QTextCursor::Start);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIconSize({11, 11});
    BitBtn1->setGeometry(136, 32, 51, 15);
    BitBtn1->setDefault(true);
    BitBtn1->setFocusPolicy(Qt::StrongFocus);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    QWidget::setTabOrder(Memo1, BitBtn1);
    BitBtn1->raise();

    move(263, 240);
    resize(197, 52);
    Memo1->setGeometry(0, 0, 197, 52);
}

// QDialog would reject on a plain Escape. Other keys go on to it, so Enter still clicks the
// default button.
void TForm3::keyPressEvent(QKeyEvent* event) {
    // No cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The button keeps its place at 136, 32 while the text grows around it.
void TForm3::resizeEvent(QResizeEvent* event) {
    Memo1->setGeometry(rect());
    QDialog::resizeEvent(event);
}

// After a click on OK the button holds the focus; the next opening starts on the text again.
void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Memo1->setFocus(Qt::OtherFocusReason);
}

}  // namespace vantrel::ui
