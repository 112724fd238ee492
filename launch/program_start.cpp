#include "launch/program_start.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "card/hardware_ports.h"
#include "launch/help_headings.h"

namespace vantrel::launch {

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void SurviveClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

void NameApplication(const QString& name) {
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(
        VANTREL_VERSION "\nLicence GPL-3.0-or-later : logiciel libre, sans aucune garantie."));
}

void UseFrenchToolkitTexts(QTranslator& translator) {
    if (translator.load(QStringLiteral("qtbase_fr"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&translator);
    }
}

void ShowHelpOrVersion(int argc, char** argv, const QString& name, bool version,
                       void (*declare)(QCommandLineParser&)) {
    // Nothing here needs the card: no privilege reaches the toolkit.
    DropAllCapabilities();
    QCoreApplication application(argc, argv);
    NameApplication(name);
    QTranslator translator;
    UseFrenchToolkitTexts(translator);
    FrenchHelpHeadings headings;
    QCoreApplication::installTranslator(&headings);
    QCommandLineParser parser;
    declare(parser);
    const QString text = version ? name + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n')
                                 : parser.helpText();
    const QByteArray bytes = text.toLocal8Bit();
    const auto size = static_cast<std::size_t>(bytes.size());
    // Written out, or the status says it was not (a full disk, a closed pipe).
    if (std::fwrite(bytes.constData(), 1, size, stdout) != size || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s : Écriture impossible dans la sortie standard : %s\n",
                     name.toLocal8Bit().constData(), std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace vantrel::launch
