#include "panel/options.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "panel/toolkit_options.h"

namespace vantrel::ui {
namespace {

const QString simulationName = QStringLiteral("simulation");
const QString faultName = QStringLiteral("fault");
const QString traceName = QStringLiteral("trace");
const QString autotestName = QStringLiteral("autotest");

// The parser's other two complaints, which it words in English.
QString FrenchParserError(const QString& english) {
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

void DeclareOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Panneau des convertisseurs de la carte d'acquisition Vantrel : sorties SA1 et SA2 "
        "(CNA), entrées EA0 à EA7 (CAN).\nLes options standard de Qt (-platform, -display, "
        "-style, -reverse...) sont aussi acceptées."));
    parser.addOption({simulationName,
                      QStringLiteral("Utiliser la carte simulée intégrée au lieu de la carte "
                                     "réelle.")});
    parser.addOption({faultName,
                      QStringLiteral("Panne de la carte simulée (avec --simulation) : no-card "
                                     "(aucune carte, toute lecture donne des uns) ou refused "
                                     "(accès aux ports refusé)."),
                      QStringLiteral("panne")});
    parser.addOption({traceName,
                      QStringLiteral("Écrire chaque accès aux ports sur la sortie d'erreur.")});
    parser.addOption({autotestName,
                      QStringLiteral("Tester la carte en boucle (SA1 reliée à EA0, SA2 à EA1) "
                                     "sans ouvrir de fenêtre ; code de retour 0 si elle est "
                                     "bonne, 1 sinon.")});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                      QStringLiteral("Afficher cette aide.")});
    parser.addOption({{QStringLiteral("v"), QStringLiteral("version")},
                      QStringLiteral("Afficher la version.")});
}

ParsedOptions ParseOptions(const QStringList& arguments) {
    ParsedOptions parsed;
    QCommandLineParser parser;
    DeclareOptions(parser);
    auto fail = [&parsed](const QString& error) {
        parsed.outcome = ParsedOptions::Outcome::error;
        parsed.error = error;
        return parsed;
    };

    if (!parser.parse(WithoutToolkitOptions(arguments))) {
        if (!parser.unknownOptionNames().isEmpty()) {
            return fail(QStringLiteral("Option inconnue : « %1 ».").arg(parser.unknownOptionNames().first()));
        }
        return fail(FrenchParserError(parser.errorText()));
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.outcome = ParsedOptions::Outcome::help;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.outcome = ParsedOptions::Outcome::version;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return fail(QStringLiteral("Argument inattendu : %1").arg(parser.positionalArguments().first()));
    }

    parsed.options.simulation = parser.isSet(simulationName);
    parsed.options.trace = parser.isSet(traceName);
    parsed.options.autotest = parser.isSet(autotestName);
    if (parser.isSet(faultName)) {
        const QString fault = parser.value(faultName);
        if (!parsed.options.simulation) {
            return fail(QStringLiteral("L'option --fault ne vaut qu'avec --simulation."));
        }
        if (fault == QLatin1String("no-card")) {
            parsed.options.fault = CardFault::noCard;
        } else if (fault == QLatin1String("refused")) {
            parsed.options.fault = CardFault::refused;
        } else {
            return fail(QStringLiteral("Panne inconnue : « %1 » (no-card ou refused).").arg(fault));
        }
    }
    return parsed;
}

}  // namespace vantrel::ui
