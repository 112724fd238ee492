/*
 * Declares the recorder's options in one function that serves both the parsing here and the help
 * text, so the two stay in step; ParseScopeOptions returns the outcome, the card choice and any
 * error message as one value.
 */
#include "scope/scope_options.h"

#include <QCommandLineParser>

namespace vantrel::scope {

void DeclareScopeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Enregistreur de la carte d'acquisition Vantrel : courbes des entrées EA0 à EA7 en "
        "volts au fil du temps, export CSV et image.\nLes options standard de Qt (-platform, "
        "-display, -style, -reverse...) sont aussi acceptées."));
    launch::DeclareCardOptions(parser);
    launch::DeclareHelpAndVersion(parser);
}

ScopeOptions ParseScopeOptions(const QStringList& arguments) {
    ScopeOptions options;
    QCommandLineParser parser;
    DeclareScopeOptions(parser);
    options.outcome = launch::ParseCommandLine(parser, arguments, options.card, options.error);
    return options;
}

}  // namespace vantrel::scope
