/*
 * Declares the recorder's command line and turns the arguments into a ScopeOptions.
 * ParseScopeOptions() has DeclareScopeOptions() fill a parser, then leaves the card's options, the
 * outcome and the error text to launch::ParseCommandLine() and reads just the real-time choice
 * itself.
 */
#include "scope/scope_options.h"

#include <QCommandLineParser>

namespace vantrel::scope {
namespace {

// One constant for the declaration and for isSet(), which finds an option by its name.
const QString realtimeName = QStringLiteral("realtime");

}  // namespace

void DeclareScopeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Enregistreur de la carte d'acquisition Vantrel : courbes des entrées EA0 à EA7 en "
        "volts au fil du temps, export CSV et image.\nLes options standard de Qt (-platform, "
        "-display, -style, -reverse...) sont aussi acceptées."));
    launch::DeclareCardOptions(parser);
    parser.addOption({realtimeName,
                      QStringLiteral("Lire la carte en temps réel (SCHED_FIFO, mémoire verrouillée), avec "
                                     "CAP_SYS_NICE ou RLIMIT_RTPRIO (groupe vantrel-realtime) ; sans ce "
                                     "droit, une ligne le dit et la lecture suit l'ordonnancement ordinaire.")});
    launch::DeclareHelpAndVersion(parser);
}

ScopeOptions ParseScopeOptions(const QStringList& arguments) {
    ScopeOptions options;
    QCommandLineParser parser;
    DeclareScopeOptions(parser);
    options.outcome = launch::ParseCommandLine(parser, arguments, options.card, options.error);
    options.realtime = parser.isSet(realtimeName);
    return options;
}

}  // namespace vantrel::scope
