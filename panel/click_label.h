// A label that raises clicked() for a left-button press and release inside
// it.
#pragma once

#include <QLabel>

namespace vantrel::ui {

class ClickLabel final : public QLabel {
    Q_OBJECT

public:
    ClickLabel(const QString& caption, QWidget* parent);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace vantrel::ui
