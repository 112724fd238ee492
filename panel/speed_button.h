// A speed button of a group: a checkable button that never takes the
// keyboard focus. In its exclusive group exactly one button is down; a
// click makes the clicked button the down one (a click on the button
// already down leaves it down) and then raises clicked(), so every click
// runs its action, and the second click of a double click is a click too.
#pragma once

#include <QToolButton>

class QButtonGroup;

namespace vantrel::ui {

class SpeedButton final : public QToolButton {
    Q_OBJECT

public:
    SpeedButton(const QString& caption, QButtonGroup* group, QWidget* parent);

    // Whether this button was down when the press of the latest click began.
    bool downAtPress() const { return downAtPress_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool downAtPress_ = false;
};

}  // namespace vantrel::ui
