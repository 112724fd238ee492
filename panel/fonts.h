// The panel's face: Liberation Sans, narrowed to 95 % so that its captions
// take the widths the windows were laid out for; any sans-serif face where
// it is missing.
#pragma once

#include <QFont>

namespace vantrel::ui {

inline constexpr const char* panelFamily = "Liberation Sans";
inline constexpr int panelStretch = 95;

// The window font at a height in pixels (11 for the windows' texts).
QFont PanelFont(int pixelSize, bool bold = false);

}  // namespace vantrel::ui
