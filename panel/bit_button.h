// A push button that the keyboard clicks as the platform's buttons are
// clicked: by Space, and by Enter or Return while it has the focus.
#pragma once

#include <QPushButton>

namespace vantrel::ui {

class BitButton final : public QPushButton {
    Q_OBJECT

public:
    BitButton(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vantrel::ui
