// An up-down: a small pair of arrows beside a read-only edit that shows its
// position. Each click on an arrow, and each Up or Down key while the edit
// has the focus, moves the position by one within min..max, stopping at the
// ends. The arrows never take the focus.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace vantrel::ui {

class UpDown final : public QWidget {
    Q_OBJECT

public:
    UpDown(int min, int max, QWidget* parent);

    // The edit that shows the position and whose Up/Down keys step it.
    void associate(QLineEdit* edit);

    int position() const { return position_; }
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    void setPosition(int position);

    // Moves the position by delta, clamped to min..max.
    void step(int delta);

    QToolButton* upArrow() const { return up_; }
    QToolButton* downArrow() const { return down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int min_;
    int max_;
    int position_;
    QLineEdit* edit_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace vantrel::ui
