#include "scope/announced_label.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>

#include "scope/reader_access.h"

namespace vantrel::scope {

AnnouncedLabel::AnnouncedLabel(QWidget* parent) : QLabel(parent) {
    InstallReaderRoles();
    connect(qApp, &QApplication::focusChanged, this, &AnnouncedLabel::focusMoved);
    if (parent) parent->window()->installEventFilter(this);
}

bool AnnouncedLabel::eventFilter(QObject* watched, QEvent* event) {
    // Activated with no control to take the focus: announced then.
    if (event->type() == QEvent::WindowActivate && watched == window() && !pending_.isEmpty() && !described_)
        QMetaObject::invokeMethod(this, &AnnouncedLabel::deliver, Qt::QueuedConnection);
    return QLabel::eventFilter(watched, event);
}

void AnnouncedLabel::shown() {
    if (text().isEmpty() || !isVisible()) return;
    said_.append(text());
    QAccessibleEvent event(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

void AnnouncedLabel::announce(const QString& text) {
    if (text == this->text()) return;
    pending_.clear();
    undescribe();
    setText(text);
    shown();
}

void AnnouncedLabel::announceWhenSettled(const QString& text) {
    undescribe();
    setText(text);
    pending_.clear();
    if (text.isEmpty()) return;
    // The focused control says it with the focus, when the focus comes
    // back, or when the reader is next asked about it.
    describe(text);
    pending_ = text;
    if (settled()) {
        // The focus stays: announced after the changes that came with it
        // have gone to the reader.
        QMetaObject::invokeMethod(this, &AnnouncedLabel::deliver, Qt::QueuedConnection);
    }
}

bool AnnouncedLabel::settled() const {
    return window()->isActiveWindow() && !QApplication::activeModalWidget();
}

void AnnouncedLabel::focusMoved(QWidget* from, QWidget* to) {
    if (from && from == described_ && to) undescribe();
    if (pending_.isEmpty() || !to || to->window() != window()) return;
    if (to == described_ && pending_ == text()) {
        pending_.clear();  // the focus coming back says it
    } else {
        // Back elsewhere: announced after the reader has been told of it.
        QMetaObject::invokeMethod(this, &AnnouncedLabel::deliver, Qt::QueuedConnection);
    }
}

void AnnouncedLabel::deliver() {
    if (pending_.isEmpty() || pending_ != text() || !settled()) return;
    pending_.clear();
    shown();
}

bool AnnouncedLabel::describe(const QString& text) {
    QWidget* focus = window()->focusWidget();
    if (!focus) return false;
    described_ = focus;
    describedBefore_ = focus->accessibleDescription();
    focus->setAccessibleDescription(text);
    return true;
}

void AnnouncedLabel::undescribe() {
    if (!described_) return;
    // Unless the control has said something else of its own since.
    if (described_->accessibleDescription() == text()) described_->setAccessibleDescription(describedBefore_);
    described_.clear();
}

}  // namespace vantrel::scope
