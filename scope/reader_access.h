// What a screen reader needs from the recorder beyond Qt's defaults: the
// chart as one object with a name and a description of its own (no
// children to wander through), the status line as a notification that the
// reader speaks when it changes, and names for the controls that have no
// label beside them.
#pragma once

class QString;
class QWidget;

namespace vantrel::scope {

// Gives the reader these roles; idempotent, before the window is made.
void InstallReaderRoles();

// Names control after a label that only the reader sees: a selector takes
// its name from a label, not from a name of its own.
void NameForReaders(QWidget* control, const QString& name);

}  // namespace vantrel::scope
