// Where the running program's executable file is, whatever name it was
// started under (a symbolic link, a launcher that sets argv[0]).
#pragma once

#include <QString>

namespace vantrel::ui {

// The executable's real path, read from /proc/self/exe.
QString ExecutablePath();

}  // namespace vantrel::ui
