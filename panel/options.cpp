/*
 * Turns the command line into a ParsedOptions: the declarations go onto a local parser, the launch
 * code parses the arguments into the options and the error text, and its result is mapped onto the
 * panel's own Outcome. The caller acts on that Outcome; options are complete only when it is run.
 */
#include "panel/options.h"

#include <QCommandLineParser>

#include "launch/card_options.h"

namespace vantrel::ui {
namespace {

// Names the option both when it is declared and when it is queried, so the two cannot drift apart.
const QString autotestName = QStringLiteral("autotest");

}  // namespace

void DeclareOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Panneau des convertisseurs de la carte d'acquisition Vantrel : sorties SA1 et SA2 "
        "(CNA), entrées EA0 à EA7 (CAN).\nLes options standard de Qt (-platform, -display, "
        "-style, -reverse...) sont aussi acceptées."));
    launch::DeclareCardOptions(parser);
    parser.addOption({autotestName,
                      QStringLiteral("Tester la carte en boucle (SA1 reliée à EA0, SA2 à EA1) "
                                     "sans ouvrir de fenêtre ; code de retour 0 si elle est "
                                     "bonne, 1 sinon.")});
    launch::DeclareHelpAndVersion(parser);
}

ParsedOptions ParseOptions(const QStringList& arguments) {
    ParsedOptions parsed;
    QCommandLineParser parser;
    DeclareOptions(parser);
    using launch::CommandLineOutcome;
    switch (launch::ParseCommandLine(parser, arguments, parsed.options, parsed.error)) {
    case CommandLineOutcome::run:
        break;
    case CommandLineOutcome::help:
        parsed.outcome = ParsedOptions::Outcome::help;
        return parsed;
    case CommandLineOutcome::version:
        parsed.outcome = ParsedOptions::Outcome::version;
        return parsed;
    case CommandLineOutcome::error:
        parsed.outcome = ParsedOptions::Outcome::error;
        return parsed;
    }
    // Reached only for run: after help, version or an error, autotest keeps its default, false.
    parsed.options.autotest = parser.isSet(autotestName);
    return parsed;
}

}  // namespace vantrel::ui
