#include "panel/speed_button.h"

#include <QButtonGroup>
#include <QMouseEvent>

namespace vantrel::ui {

SpeedButton::SpeedButton(const QString& caption, QButtonGroup* group, QWidget* parent)
    : QToolButton(parent) {
    setText(caption);
    setCheckable(true);
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
    group->addButton(this);
    connect(this, &QToolButton::pressed, this, [this] { downAtPress_ = isChecked(); });
}

void SpeedButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click comes as a double-click event:
    // treat it as the press it is, so that its release clicks again.
    mousePressEvent(event);
}

}  // namespace vantrel::ui
