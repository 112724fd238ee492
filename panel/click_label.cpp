/*
 * Pairs a press with its release through pressed_, while the shortcut goes straight to click().
 */
#include "panel/click_label.h"

#include <QMouseEvent>
#include <QShortcut>

namespace vantrel::ui {

ClickLabel::ClickLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void ClickLabel::setShortcut(const QKeySequence& key) {
    // Created once, on the window the label has at that moment; later calls only change the key.
    if (!shortcut_) {
        shortcut_ = new QShortcut(window());
        connect(shortcut_, &QShortcut::activated, this, &ClickLabel::click);
    }
    shortcut_->setKey(key);
}

QKeySequence ClickLabel::shortcut() const { return shortcut_ ? shortcut_->key() : QKeySequence(); }

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the label before the release does not click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) Q_EMIT clicked();
}

}  // namespace vantrel::ui
