// The recorder's command line: the card's options, --realtime, -h/--help, -v/--version;
// Qt's own options are left to the toolkit.
#pragma once

#include <QString>
#include <QStringList>

#include "card/card_backend.h"
#include "launch/card_options.h"

class QCommandLineParser;

namespace vantrel::scope {

struct ScopeOptions {
    launch::CommandLineOutcome outcome = launch::CommandLineOutcome::run;
    CardChoice card;
    bool realtime = false;  // --realtime: the reading thread in real time
    QString error;  // French, one line, for CommandLineOutcome::error
};

void DeclareScopeOptions(QCommandLineParser& parser);

// The arguments as given, the program name first. Needs no application object.
ScopeOptions ParseScopeOptions(const QStringList& arguments);

}  // namespace vantrel::scope
