/*
 * Builds the icon from compiled-in pixels; QPixmap needs the application object first.
 */
#include "panel/icon.h"

#include <QPixmap>

namespace vantrel::ui {
namespace {
#include "panel/icons/vantrel-panel.xpm"
}  // namespace

QIcon PanelIcon() { return QIcon(QPixmap(vantrel_panel_xpm)); }

}  // namespace vantrel::ui
