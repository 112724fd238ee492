// A label that raises clicked() for a left-button press and release inside
// it, for its shortcut, and for click() (a reader's press).
#pragma once

#include <QKeySequence>
#include <QLabel>

class QShortcut;

namespace vantrel::ui {

class ClickLabel final : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QKeySequence shortcut READ shortcut WRITE setShortcut)

public:
    ClickLabel(const QString& caption, QWidget* parent);

    // A key of the label's window that clicks it.
    void setShortcut(const QKeySequence& key);
    QKeySequence shortcut() const;

public Q_SLOTS:
    void click() { Q_EMIT clicked(); }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
    QShortcut* shortcut_ = nullptr;
};

}  // namespace vantrel::ui
