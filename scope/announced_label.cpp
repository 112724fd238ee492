/*
 * Raises an accessibility show event for a status text, at once or after a delay, provided the
 * label is then visible and not empty.
 */
#include "scope/announced_label.h"

#include <QAccessible>
#include <QTimer>

#include "scope/reader_access.h"

namespace vantrel::scope {

AnnouncedLabel::AnnouncedLabel(QWidget* parent) : QLabel(parent) { InstallReaderRoles(); }

namespace {

void Shown(QLabel* label) {
    if (label->text().isEmpty() || !label->isVisible()) return;
    QAccessibleEvent shown(label, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace

void AnnouncedLabel::announce(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    Shown(this);
}

void AnnouncedLabel::announceLater(const QString& text, int delayMs) {
    setText(text);
    QTimer::singleShot(delayMs, this, [this, text] {
        // A text replaced during the delay is not announced; destroying the label cancels the
        // timer.
        if (this->text() == text) Shown(this);
    });
}

}  // namespace vantrel::scope
