// Qt's standard command-line options (-platform, -display, -style,
// -reverse ...), which the application object takes for itself: the
// panel's own options are read without them.
#pragma once

#include <QStringList>

namespace vantrel::launch {

// The arguments without Qt's standard options and their values, written
// with one dash or two, as Qt accepts them.
QStringList WithoutToolkitOptions(const QStringList& arguments);

}  // namespace vantrel::launch
