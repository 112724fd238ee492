// A status line whose changes reach a screen reader: it is a notification
// for the reader, and each new text shows it anew, which the reader speaks
// (Qt 6.4 has no announcement of its own on Linux).
#pragma once

#include <QLabel>
#include <QPointer>

namespace vantrel::scope {

class AnnouncedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit AnnouncedLabel(QWidget* parent = nullptr);

    // Shows text and, when it is new and not empty, announces it.
    void announce(const QString& text);
    // Shows text at once and says it once the window's focus has settled.
    // It is the focused control's description until the focus leaves that
    // control: a reader says it with the focus coming back (a box closed),
    // which it never drops however busy. When the focus stays (the window
    // active, no box over it), it is announced as well, after the changes
    // that came with it; when the focus comes back to another control, or
    // the window is activated with none, it is announced then.
    void announceWhenSettled(const QString& text);

    // Each text announced in the window's lifetime, the last at the back
    // (for tests).
    const QStringList& said() const { return said_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool settled() const;
    // Shows the line anew to the reader, which speaks it.
    void shown();
    void focusMoved(QWidget* from, QWidget* to);
    void deliver();
    // The focused control's description: the text, until the focus
    // leaves; false when no control of the window has the focus.
    bool describe(const QString& text);
    void undescribe();

    QString pending_;
    QPointer<QWidget> described_;
    QString describedBefore_;
    QStringList said_;
};

}  // namespace vantrel::scope
