#include "screen_reader/whole_text_edit.h"

#include <QAccessibleWidget>

#include "screen_reader/spoken_notice.h"

namespace vantrel::reader {
namespace {

// The edit field as Qt's line edit shows it to a reader, but for its text
// attributes: one run over the whole text, with no attribute of its own.
class WholeTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit WholeTextAccessible(QWidget* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return shown();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value || edit()->isReadOnly()) return;
        edit()->setText(text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (edit()->isReadOnly()) {
            state.readOnly = true;
        } else {
            state.editable = true;
        }
        if (edit()->echoMode() != QLineEdit::Normal) state.passwordEdit = true;
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface. A read-only field's selection is not told:
    // Tab selects its whole text on the way in and drops it on the way out,
    // which a reader would say each time ("4095 sélectionné", "Texte
    // désélectionné") around the value it reads anyway; nothing can be
    // typed over it.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || selectionCount() == 0) return;
        *start = static_cast<int>(edit()->selectionStart());
        *end = *start + static_cast<int>(edit()->selectedText().size());
    }
    int selectionCount() const override { return edit()->hasSelectedText() && !edit()->isReadOnly() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) edit()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }

    QRect characterRect(int offset) const override {
        // From the caret's place, by the width of the text between.
        const QString text = shown();
        const QFontMetrics metrics = edit()->fontMetrics();
        QRect rect = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int caret = edit()->cursorPosition();
        rect.translate(metrics.horizontalAdvance(text.left(offset)) - metrics.horizontalAdvance(text.left(caret)), 0);
        const QString character = text.mid(offset, 1);
        rect.setWidth(metrics.horizontalAdvance(character.isEmpty() ? QStringLiteral(" ") : character));
        return QRect(edit()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int end) override {
        edit()->setCursorPosition(end);
        edit()->setCursorPosition(start);
    }
    QString attributes(int offset, int* start, int* end) const override {
        (void)offset;
        *start = 0;
        *end = characterCount();
        return QString();
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
    // What the field shows: a password field shows no text to the reader.
    QString shown() const { return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : QString(); }
};

}  // namespace

WholeTextEdit::WholeTextEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    InstallReaderRoles();
}

QAccessibleInterface* WholeTextEdit::accessibleFor(QWidget* edit) { return new WholeTextAccessible(edit); }

}  // namespace vantrel::reader
