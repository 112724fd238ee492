/*
 * Declares the command-line options of the windowed programs and turns the arguments into an
 * outcome, a card choice and at most one French error line. The Declare functions must have run on
 * the parser before ParseCommandLine, which parses, answers help and version, refuses stray
 * arguments and reads the card's options last. The card choice therefore stays as the caller left
 * it on each of those earlier returns.
 */
#include "launch/card_options.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "launch/toolkit_options.h"

namespace vantrel::launch {
namespace {

const QString simulationName = QStringLiteral("simulation");
const QString faultName = QStringLiteral("fault");
const QString traceName = QStringLiteral("trace");

// The parser's other two complaints, which it words in English.
QString FrenchParserError(const QString& english) {
    // Both patterns follow Qt's English wording to the letter, so "Missing value after '--fault'."
    // becomes "Valeur manquante après « --fault »."; a text that matches neither is quoted whole
    // by the last return.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    if (const auto match = missing.match(english); match.hasMatch()) {
        return QStringLiteral("Valeur manquante après « %1 ».").arg(match.captured(1));
    }
    if (const auto match = unexpected.match(english); match.hasMatch()) {
        return QStringLiteral("Valeur inattendue après « %1 ».").arg(match.captured(1));
    }
    return QStringLiteral("Ligne de commande incorrecte (%1)").arg(english);
}

}  // namespace

void DeclareCardOptions(QCommandLineParser& parser) {
    parser.addOption({simulationName,
                      QStringLiteral("Utiliser la carte simulée au lieu de la carte réelle : une "
                                     "par utilisateur, partagée par tous ses programmes.")});
    // The value name at the end is what makes the option take a value; without it the parser would
    // refuse --fault=no-card.
    parser.addOption({faultName,
                      QStringLiteral("Panne de la carte simulée (avec --simulation) : no-card "
                                     "(aucune carte, toute lecture donne des uns) ou refused "
                                     "(accès aux ports refusé)."),
                      QStringLiteral("panne")});
    parser.addOption({traceName,
                      QStringLiteral("Écrire chaque accès aux ports sur la sortie d'erreur.")});
}

namespace {

// The card's options from a parser that has parsed the command line: an
// empty text, or a French one-line error.
QString ReadCardOptions(const QCommandLineParser& parser, CardChoice& choice) {
    // These fields are set before --fault is checked, so they are filled in even when an error is
    // returned. Without --fault, choice.fault keeps the caller's value.
    choice.simulation = parser.isSet(simulationName);
    choice.sharedSimulation = choice.simulation;
    choice.trace = parser.isSet(traceName);
    if (!parser.isSet(faultName)) return {};
    const QString fault = parser.value(faultName);
    if (!choice.simulation) return QStringLiteral("L'option --fault ne vaut qu'avec --simulation.");
    if (fault == QLatin1String("no-card")) {
        choice.fault = CardFault::noCard;
    } else if (fault == QLatin1String("refused")) {
        choice.fault = CardFault::refused;
    } else {
        return QStringLiteral("Panne inconnue : « %1 » (no-card ou refused).").arg(fault);
    }
    return {};
}

}  // namespace

void DeclareHelpAndVersion(QCommandLineParser& parser) {
    // Two names for one option: asking the parser for "help" also finds -h.
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                      QStringLiteral("Afficher cette aide.")});
    parser.addOption({{QStringLiteral("v"), QStringLiteral("version")},
                      QStringLiteral("Afficher la version.")});
}

CommandLineOutcome ParseCommandLine(QCommandLineParser& parser, const QStringList& arguments, CardChoice& card,
                                    QString& error) {
    // Qt's own options are removed first, or the parser would report them as unknown: "-style
    // fusion --trace" reaches it as "--trace". parse() only returns false on an error, where
    // process() would print and end the program.
    if (!parser.parse(WithoutToolkitOptions(arguments))) {
        error = parser.unknownOptionNames().isEmpty()
                    ? FrenchParserError(parser.errorText())
                    : QStringLiteral("Option inconnue : « %1 ».").arg(parser.unknownOptionNames().first());
        return CommandLineOutcome::error;
    }
    // Help and version come before the remaining checks, so "--help --fault=x" still shows the
    // help.
    if (parser.isSet(QStringLiteral("help"))) return CommandLineOutcome::help;
    if (parser.isSet(QStringLiteral("version"))) return CommandLineOutcome::version;
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Argument inattendu : %1").arg(parser.positionalArguments().first());
        return CommandLineOutcome::error;
    }
    // An empty text means success here, and it also clears whatever error held before.
    error = ReadCardOptions(parser, card);
    return error.isEmpty() ? CommandLineOutcome::run : CommandLineOutcome::error;
}

}  // namespace vantrel::launch
