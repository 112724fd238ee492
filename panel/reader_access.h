// What a screen reader needs from the main window: every control named by
// the label beside it (its buddy, so the reader sees the relation) or, where
// there is none, by a name of its own; "Envoi" and "Remise à 0" as buttons
// with a pressed state, the "i" mark as the button "Informations", and the
// window as a frame. No visible text changes.
#pragma once

namespace vantrel::ui {

class TForm1;

// Gives the reader the window's roles; idempotent, before the first window
// is shown.
void InstallReaderRoles();

// Links the labels to their controls and names the controls without one.
void NameControlsForReaders(TForm1& form);

}  // namespace vantrel::ui
