/*
 * Gathers the steps that come before a windowed program's real work: arguments, signals, name and
 * translations. ShowHelpOrVersion() chains them for a program that only prints: it drops the
 * capabilities, makes an application object without a window, then exits with the status of the
 * print.
 */
#include "launch/program_start.h"

#include <csignal>
#include <cstdlib>
#include <string_view>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "acquisition/line_output.h"
#include "card/hardware_ports.h"
#include "launch/command_line_end.h"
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
    // The licence is part of the version, so whatever prints the version shows it too.
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION "\n") +
                                            QString::fromUtf8(licenceText));
}

void UseFrenchToolkitTexts(QTranslator& translator) {
    if (translator.load(QStringLiteral("qtbase_fr"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The application keeps only a pointer, so translator must live as long as its texts are
        // wanted.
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
    // Qt asks the translator installed last first, so these headings win over those of qtbase_fr.
    QCoreApplication::installTranslator(&headings);
    QCommandLineParser parser;
    declare(parser);
    const QString text = version ? name + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n')
                                 : parser.helpText();
    const QByteArray bytes = text.toLocal8Bit();
    // bytes must stay a named local because the view points into it. std::exit does not unwind the
    // stack, so the application and its translators are not destroyed here.
    std::exit(PrintOnStandardOutput(name.toLocal8Bit().constData(),
                                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

}  // namespace vantrel::launch
