#include "scope/announced_label.h"

#include <QAccessible>

#include "scope/reader_access.h"

namespace vantrel::scope {

AnnouncedLabel::AnnouncedLabel(QWidget* parent) : QLabel(parent) { InstallReaderRoles(); }

void AnnouncedLabel::announce(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    if (text.isEmpty() || !isVisible()) return;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace vantrel::scope
