/*
 * Maps each reading field to its edit and converts between UTF-8 and Qt strings. Both directions
 * go through edit(). The edits are borrowed, so they must outlive this object.
 */
#include "panel/line_edit_fields.h"

#include <QLineEdit>

namespace vantrel::ui {

LineEditFields::LineEditFields(QLineEdit* coeffa, QLineEdit* coeffb, QLineEdit* compteur,
                               QLineEdit* valX)
    : coeffa_(coeffa), coeffb_(coeffb), compteur_(compteur), valX_(valX) {}

QLineEdit* LineEditFields::edit(ReadingField field) const {
    switch (field) {
    case ReadingField::coeffa: return coeffa_;
    case ReadingField::coeffb: return coeffb_;
    case ReadingField::compteur: return compteur_;
    case ReadingField::valX: return valX_;
    }
    // Reached only by a value that no case names.
    return valX_;
}

std::string LineEditFields::text(ReadingField field) const {
    return edit(field)->text().toStdString();
}

void LineEditFields::setText(ReadingField field, std::string_view text) {
    QLineEdit* const target = edit(field);
    // The length is passed because a string_view need not end in a null.
    target->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // A text longer than its field shows its beginning.
    target->setCursorPosition(0);
}

}  // namespace vantrel::ui
