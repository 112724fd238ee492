// The command line of the panel.
#pragma once

#include <QString>
#include <QStringList>

#include "card/card_backend.h"
#include "launch/command_line_end.h"

class QCommandLineParser;

namespace vantrel::ui {

struct PanelOptions : CardChoice {
    bool autotest = false;  // the loopback self-test, without any window
};

struct ParsedOptions {
    using Outcome = launch::CommandLineOutcome;
    Outcome outcome = Outcome::run;
    PanelOptions options;
    QString error;  // French, one line, for Outcome::error
};

// Declares the panel's options (French help texts) on a parser.
void DeclareOptions(QCommandLineParser& parser);

// Reads the arguments (the program name first); Qt's standard options are
// left to the application object. Needs no application object, so the
// card's ports can be acquired before one exists.
ParsedOptions ParseOptions(const QStringList& arguments);

}  // namespace vantrel::ui
