/*
 * Keeps a position within min..max and mirrors it in an associated edit. Arrow clicks and the
 * edit's Up and Down keys, caught by an event filter, all go through step() to setPosition(), the
 * one place that clamps the value and rewrites the text.
 */
#include "panel/up_down.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace vantrel::ui {
namespace {

QToolButton* Arrow(Qt::ArrowType direction, const char* name, QWidget* parent) {
    auto* arrow = new QToolButton(parent);
    arrow->setObjectName(QLatin1String(name));
    arrow->setArrowType(direction);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setIconSize({5, 5});
    return arrow;
}

}  // namespace

UpDown::UpDown(int min, int max, QWidget* parent)
    : QWidget(parent),
      min_(min),
      max_(max),
      position_(min),
      up_(Arrow(Qt::UpArrow, "up", this)),
      down_(Arrow(Qt::DownArrow, "down", this)) {
    setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void UpDown::associate(QLineEdit* edit) {
    // The former edit must stop stepping this position before another takes over.
    if (edit_) edit_->removeEventFilter(this);
    edit_ = edit;
    edit_->installEventFilter(this);
    edit_->setText(QString::number(position_));
}

void UpDown::setPosition(int position) {
    // With a range of 0 to 7, a step of +1 from 7 gives 8, clamped back to 7.
    position_ = std::clamp(position, min_, max_);
    if (edit_) edit_->setText(QString::number(position_));
}

void UpDown::step(int delta) { setPosition(position_ + delta); }

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's arrows carry KeypadModifier; with Shift, Ctrl or Alt the key is left to the
        // edit.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Up) {
                step(+1);
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                step(-1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent*) {
    // The lower arrow takes the odd pixel: a height of 25 splits into 12 and 13.
    const int upper = height() / 2;
    up_->setGeometry(0, 0, width(), upper);
    down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace vantrel::ui
