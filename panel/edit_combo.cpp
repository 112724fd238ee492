#include "panel/edit_combo.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace vantrel::ui {
namespace {

// Entries of the list are 13 pixels high.
class ListEntryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

}  // namespace

EditCombo::EditCombo(const QStringList& entries, int visibleEntries, QWidget* parent)
    : QComboBox(parent) {
    setEditable(true);
    // Click and Tab focus, not the wheel's: a wheel turned over a selector
    // must not pull the focus away from where the operator left it.
    setFocusPolicy(Qt::StrongFocus);
    // Typing selects nothing by completion and adds nothing to the list.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setItemDelegate(new ListEntryDelegate(this));
    setMaxVisibleItems(visibleEntries);
    addItems(entries);
    select(-1);

    connect(this, &QComboBox::activated, this, &EditCombo::changed);
    connect(lineEdit(), &QLineEdit::textEdited, this, &EditCombo::textEdited);
}

void EditCombo::select(int index) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
    if (index < 0) lineEdit()->clear();
}

void EditCombo::showUnselected(const QString& text) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(-1);
    lineEdit()->setText(text);
}

void EditCombo::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void EditCombo::textEdited(const QString& text) {
    // A text that names an entry, in either case, selects it; anything else
    // leaves no entry selected. What the operator typed stays as typed.
    const int index = findText(text, Qt::MatchFixedString);
    if (index != currentIndex()) {
        const int cursor = lineEdit()->cursorPosition();
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
        if (lineEdit()->text() != text) {
            lineEdit()->setText(text);
            lineEdit()->setCursorPosition(cursor);
        }
    }
    Q_EMIT changed();
}

}  // namespace vantrel::ui
