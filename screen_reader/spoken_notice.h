// A notice that a screen reader speaks and the screen does not show: a
// hidden label that the reader sees as a notification whose name is the
// last text said. Each say() shows it anew to the reader (the
// "showing" state set), which Orca speaks at once, whatever has the focus
// (Qt 6.4 has no announcement of its own on Linux). Several windows may
// have one each.
#pragma once

#include <QLabel>

class QAccessibleInterface;

namespace vantrel::reader {

class SpokenNotice final : public QLabel {
    Q_OBJECT
public:
    explicit SpokenNotice(QWidget* parent);

    // Speaks text, even when it is the same as the last one: each says
    // the result of another action. Nothing for an empty text.
    void say(const QString& text);

    // Each say() in the window's lifetime, the last at the back (for tests).
    const QStringList& said() const { return said_; }

private:
    QStringList said_;
};

// A range as it is said: "+/- 5V" is "±5 V".
QString SpokenRange(const QString& shown);

// A label as a notification whose name is its text, for a reader.
QAccessibleInterface* NotificationFor(QWidget* label);

// Gives the reader the roles of SpokenNotice and WholeTextEdit; idempotent.
void InstallReaderRoles();

}  // namespace vantrel::reader
