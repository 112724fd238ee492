#include "screen_reader/spoken_notice.h"

#include <QAccessibleWidget>
#include <QLineEdit>

#include "screen_reader/whole_text_edit.h"

namespace vantrel::reader {
namespace {

// The notice: a notification whose name is its text.
class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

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

QAccessibleInterface* ReaderRoles(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (className == QLatin1String(SpokenNotice::staticMetaObject.className()))
        return new NoticeAccessible(widget);
    if (className == QLatin1String(WholeTextEdit::staticMetaObject.className()))
        return new WholeTextAccessible(widget);
    return nullptr;
}

}  // namespace

QString SpokenRange(const QString& shown) {
    QString text = shown;
    text.replace(QStringLiteral("+/- "), QStringLiteral("±"));
    if (text.endsWith(QLatin1Char('V')) && !text.endsWith(QStringLiteral(" V")))
        text.insert(text.size() - 1, QLatin1Char(' '));
    return text;
}

void InstallReaderRoles() {
    // Qt keeps one entry per factory, however often it is installed.
    QAccessible::installFactory(&ReaderRoles);
}

SpokenNotice::SpokenNotice(QWidget* parent) : QLabel(parent) {
    InstallReaderRoles();
    setObjectName(QStringLiteral("annonce"));
    hide();
}

void SpokenNotice::say(const QString& text) {
    if (text.isEmpty()) return;
    setText(text);
    said_.append(text);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace vantrel::reader
