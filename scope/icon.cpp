/*
 * Builds the icon from an XPM image compiled into the program.
 */
#include "scope/icon.h"

#include <QPixmap>

namespace vantrel::scope {
namespace {
#include "scope/icons/vantrel-scope.xpm"
}  // namespace

QIcon ScopeIcon() { return QIcon(QPixmap(vantrel_scope_xpm)); }

}  // namespace vantrel::scope
