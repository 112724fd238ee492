// The keys of the main window for what the Tab key does not visit: send,
// reset, the range selector (which takes the focus, as a click does, so
// leaving the output side this way resets the outputs) and the Info window.
// The Tab order stays as it is.
#pragma once

#include <QKeySequence>

namespace vantrel::ui {

class TForm1;

inline const QKeySequence sendKey{Qt::ALT | Qt::Key_E};
inline const QKeySequence resetKey{Qt::ALT | Qt::Key_R};
inline const QKeySequence rangeKey{Qt::ALT | Qt::Key_C};
inline const QKeySequence infoKey{Qt::Key_F1};

void InstallShortcuts(TForm1& form);

}  // namespace vantrel::ui
