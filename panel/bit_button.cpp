#include "panel/bit_button.h"

#include <QKeyEvent>

namespace vantrel::ui {

BitButton::BitButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    // Not a default button: Enter clicks it only while it has the focus,
    // and it is drawn as any other button.
    setAutoDefault(false);
}

void BitButton::keyPressEvent(QKeyEvent* event) {
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace vantrel::ui
