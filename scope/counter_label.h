// A counter of the status bar, rewritten at each redraw (up to 30 times a
// second while recording). A screen reader reads it when asked, and is told
// nothing of each change: told, it would spend itself asking the program
// about each one, and speak the recording's changes late or not at all.
#pragma once

#include <QLabel>

namespace vantrel::scope {

class CounterLabel final : public QLabel {
    Q_OBJECT
public:
    CounterLabel(const char* name, QWidget* parent);
};

}  // namespace vantrel::scope
