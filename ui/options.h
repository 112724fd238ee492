// The command line of the panel.
#pragma once

#include <QString>
#include <QStringList>

#include "card/simulated_card.h"

class QCommandLineParser;

namespace vantrel::ui {

struct PanelOptions {
    bool simulation = false;                // the built-in simulated card
    CardFault fault = CardFault::none;      // its fault mode
    bool trace = false;                     // every port access on standard error
};

struct ParsedOptions {
    enum class Outcome { run, help, version, error };
    Outcome outcome = Outcome::run;
    PanelOptions options;
    QString error;  // French, one line, for Outcome::error
};

// Declares the panel's options (French help texts) on a parser.
void DeclareOptions(QCommandLineParser& parser);

// Reads the arguments (the program name first). Needs no application
// object, so the card's ports can be acquired before one exists.
ParsedOptions ParseOptions(const QStringList& arguments);

}  // namespace vantrel::ui
