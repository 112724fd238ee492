// The program's icon: 32 × 32, the red letters CAN above CNA with dark-red
// shading on green.
#pragma once

#include <QIcon>

namespace vantrel::ui {

QIcon PanelIcon();

}  // namespace vantrel::ui
