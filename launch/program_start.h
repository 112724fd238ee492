// Start-up steps every windowed program takes the same way.
#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;
class QTranslator;

namespace vantrel::launch {

QStringList Arguments(int argc, char** argv);

// A reader of the trace or of the help that left (| head) makes a write
// fail, never the program die of SIGPIPE: a windowed program goes on, and
// ends safely. The first thing each program does.
void SurviveClosedPipes();

// The program's name and version, for --version and the toolkit.
void NameApplication(const QString& name);

// The toolkit's own texts (context menus, dialogs, help headings) in French,
// like the rest of the program, where Qt's translations are installed.
void UseFrenchToolkitTexts(QTranslator& translator);

// Prints the help (or the version) declared by declare, without any window,
// and ends the program with status 0, or 1 when it could not be written.
[[noreturn]] void ShowHelpOrVersion(int argc, char** argv, const QString& name, bool version,
                                    void (*declare)(QCommandLineParser&));

}  // namespace vantrel::launch
