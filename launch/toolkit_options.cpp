#include "launch/toolkit_options.h"

#include <QString>

namespace vantrel::launch {
namespace {

// Options that Qt (the application object, its platform plug-in on X11)
// reads with the next argument as their value.
constexpr const char* withValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "name", "visual",
    "style", "stylesheet",
};

// Options that Qt reads alone.
constexpr const char* alone[] = {
    "reverse", "widgetcount", "sync", "nograb", "dograb", "testability",
};

// Options that Qt also reads as name=value.
constexpr const char* joined[] = {"style", "stylesheet", "qmljsdebugger"};

bool IsOneOf(const QString& name, const auto& names) {
    for (const char* n : names) {
        if (name == QLatin1String(n)) return true;
    }
    return false;
}

}  // namespace

QStringList WithoutToolkitOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(u'-') || argument == QLatin1String("--")) {
            kept.append(argument);
            continue;
        }
        const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(u'=');
        if (equals > 0 && IsOneOf(name.left(equals), joined)) continue;
        if (IsOneOf(name, alone)) continue;
        if (IsOneOf(name, withValue)) {
            ++i;  // its value, when there is one
            continue;
        }
        kept.append(argument);
    }
    return kept;
}

}  // namespace vantrel::launch
