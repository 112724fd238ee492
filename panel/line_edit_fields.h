// The four texts of a reading, over the main window's edit fields.
#pragma once

#include "panel/actions/reading.h"

class QLineEdit;

namespace vantrel::ui {

class LineEditFields final : public ReadingFields {
public:
    LineEditFields(QLineEdit* coeffa, QLineEdit* coeffb, QLineEdit* compteur, QLineEdit* valX);

    std::string text(ReadingField field) const override;
    void setText(ReadingField field, std::string_view text) override;

private:
    QLineEdit* edit(ReadingField field) const;

    QLineEdit* coeffa_;
    QLineEdit* coeffb_;
    QLineEdit* compteur_;
    QLineEdit* valX_;
};

}  // namespace vantrel::ui
