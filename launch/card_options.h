// The command line of the windowed programs: the card's options, the same
// in each (--simulation, --fault=no-card|refused with --simulation,
// --trace), -h/--help and -v/--version, and its parsing with Qt's standard
// options left to the application object.
#pragma once

#include <QString>
#include <QStringList>

#include "card/card_backend.h"
#include "launch/command_line_end.h"

class QCommandLineParser;

namespace vantrel::launch {

void DeclareCardOptions(QCommandLineParser& parser);

// Declares -h/--help and -v/--version with French texts.
void DeclareHelpAndVersion(QCommandLineParser& parser);

// Parses the arguments (the program name first) without Qt's standard
// options, on a parser that declares the program's options and -h/--help,
// -v/--version, and reads the card's options into card; the program's own
// options are left for the caller to read. Needs no application object.
// error: French, one line, for CommandLineOutcome::error.
CommandLineOutcome ParseCommandLine(QCommandLineParser& parser, const QStringList& arguments, CardChoice& card,
                                    QString& error);

}  // namespace vantrel::launch
