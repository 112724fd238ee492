// The panel's entry: options, port access (acquired before anything else
// runs, then every capability dropped), the application, the two windows,
// and the event loop until the main window closes.
#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

#include "actions/self_test.h"
#include "card/hardware_ports.h"
#include "card/ports.h"
#include "panel/after_first_paint.h"
#include "panel/decimal_separator.h"
#include "panel/help_headings.h"
#include "panel/icon.h"
#include "panel/main_window.h"
#include "panel/options.h"
#include "panel/panel_program.h"
#include "panel/safe_ending.h"

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void NameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-panel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(
        VANTREL_VERSION "\nLicence GPL-3.0-or-later : logiciel libre, sans aucune garantie."));
}

// The toolkit's own texts (context menus, help headings) in French, like
// the rest of the panel.
void UseFrenchToolkitTexts(QTranslator& translator) {
    if (translator.load(QStringLiteral("qtbase_fr"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&translator);
    }
}

// --help and --version: printed without any window.
int Inform(int argc, char** argv, vantrel::ui::ParsedOptions::Outcome outcome) {
    QCoreApplication application(argc, argv);
    NameApplication();
    QTranslator translator;
    UseFrenchToolkitTexts(translator);
    vantrel::ui::FrenchHelpHeadings headings;
    QCoreApplication::installTranslator(&headings);
    QCommandLineParser parser;
    vantrel::ui::DeclareOptions(parser);
    if (outcome == vantrel::ui::ParsedOptions::Outcome::version) parser.showVersion();
    parser.showHelp(0);
}

}  // namespace

int main(int argc, char** argv) {
    using vantrel::ui::ParsedOptions;

    const ParsedOptions parsed = vantrel::ui::ParseOptions(Arguments(argc, argv));
    switch (parsed.outcome) {
    case ParsedOptions::Outcome::run:
        break;
    case ParsedOptions::Outcome::help:
    case ParsedOptions::Outcome::version:
        return Inform(argc, argv, parsed.outcome);
    case ParsedOptions::Outcome::error:
        std::fprintf(stderr, "vantrel-panel : %s\nvantrel-panel --help donne les options.\n",
                     parsed.error.toLocal8Bit().constData());
        return 2;
    }

    // Before the application object and its threads exist.
    vantrel::HardwarePorts hardware;
    if (parsed.options.simulation) {
        vantrel::DropAllCapabilities();
    } else if (!hardware.acquire()) {
        std::fprintf(stderr, "%s\n", hardware.diagnostic().c_str());
    }

    if (parsed.options.autotest) {
        const vantrel::ui::EndingSignalsHeld held;
        vantrel::CardBackend card(parsed.options, hardware, stderr);
        vantrel::UsePortBackend(card.backend());
        return vantrel::RunLoopbackSelfTest(stdout, vantrel::ui::DecimalSeparatorOf(QLocale::system()),
                                            vantrel::RefusedAccessAdvice(parsed.options, hardware));
    }

    QApplication application(argc, argv);
    NameApplication();
    QApplication::setWindowIcon(vantrel::ui::PanelIcon());
    QTranslator translator;

    vantrel::ui::PanelProgram program(parsed.options, hardware);
    const vantrel::ui::SafeEnding ending(*program.Form1());
    // The toolkit's texts are not on the window: they may wait until it is
    // on the screen.
    vantrel::ui::AfterFirstPaint(program.Form1(), [&translator] { UseFrenchToolkitTexts(translator); });
    program.Form1()->show();
    // Ask for the focus even where no window manager hands it out, so that
    // the activation of start-up always happens.
    program.Form1()->activateWindow();
    return application.exec();
}
