// A status line whose changes reach a screen reader: it is a notification
// for the reader, and each new text shows it anew, which the reader speaks
// (Qt 6.4 has no announcement of its own on Linux).
#pragma once

#include <QLabel>

namespace vantrel::scope {

class AnnouncedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit AnnouncedLabel(QWidget* parent = nullptr);

    // Shows text and, when it is new and not empty, announces it.
    void announce(const QString& text);
    // Shows text at once and announces it after delay, when the window's
    // other changes have reached the reader: a reader that receives many
    // changes at once drops those not about its focus.
    void announceLater(const QString& text, int delayMs);
};

}  // namespace vantrel::scope
