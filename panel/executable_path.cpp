#include "panel/executable_path.h"

#include <QCoreApplication>
#include <QFile>
#include <QLatin1String>

namespace vantrel::ui {

QString ExecutablePath() {
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // An executable replaced while it runs (an upgrade) is named so there.
    const QLatin1String replaced(" (deleted)");
    if (path.endsWith(replaced) && !QFile::exists(path)) path.chop(replaced.size());
    if (path.isEmpty() && QCoreApplication::instance()) path = QCoreApplication::applicationFilePath();
    return path;
}

}  // namespace vantrel::ui
