// The panel's entry: options, port access (acquired before anything else
// runs, then every capability dropped), the application, the two windows,
// and the event loop until the main window closes.
#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>
#include <QString>
#include <QTranslator>

#include "actions/self_test.h"
#include "card/hardware_ports.h"
#include "card/output_guardian.h"
#include "card/ports.h"
#include "launch/port_access.h"
#include "launch/program_start.h"
#include "panel/after_first_paint.h"
#include "panel/decimal_separator.h"
#include "panel/icon.h"
#include "panel/main_window.h"
#include "panel/options.h"
#include "panel/panel_program.h"
#include "panel/safe_ending.h"

namespace {

const QString programName = QStringLiteral("vantrel-panel");

}  // namespace

int main(int argc, char** argv) {
    using vantrel::ui::ParsedOptions;

    vantrel::launch::SurviveClosedPipes();

    const ParsedOptions parsed = vantrel::ui::ParseOptions(vantrel::launch::Arguments(argc, argv));
    switch (parsed.outcome) {
    case ParsedOptions::Outcome::run:
        break;
    case ParsedOptions::Outcome::help:
    case ParsedOptions::Outcome::version:
        vantrel::launch::ShowHelpOrVersion(argc, argv, programName,
                                           parsed.outcome == ParsedOptions::Outcome::version,
                                           &vantrel::ui::DeclareOptions);
    case ParsedOptions::Outcome::error:
        std::fprintf(stderr, "vantrel-panel : %s\nvantrel-panel --help donne les options.\n",
                     parsed.error.toLocal8Bit().constData());
        return 2;
    }

    // Before the application object and its threads exist.
    vantrel::HardwarePorts hardware;
    vantrel::launch::OpenCardPorts(parsed.options, hardware);
    // Right after the ports, before the toolkit: whoever ends the panel, the
    // outputs are reset.
    std::unique_ptr<vantrel::OutputGuardian> guardian;
    try {
        guardian = vantrel::StartCardGuardian(parsed.options, hardware, "vantrel-panel", argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vantrel-panel : %s\n", failure.what());
        return 1;
    }

    if (parsed.options.autotest) {
        const vantrel::ui::EndingSignalsHeld held;
        vantrel::CardBackend card(parsed.options, hardware, stderr);
        vantrel::UsePortBackend(card.backend());
        const int verdict = vantrel::RunLoopbackSelfTest(
            stdout, vantrel::ui::DecimalSeparatorOf(QLocale::system()),
            vantrel::RefusedAccessAdvice(parsed.options, hardware));
        // The self-test ends with its reset, also after a failure.
        if (guardian) guardian->normalEndDone();
        return verdict;
    }

    QApplication application(argc, argv);
    vantrel::launch::NameApplication(programName);
    QApplication::setWindowIcon(vantrel::ui::PanelIcon());
    QTranslator translator;

    vantrel::ui::PanelProgram program(parsed.options, hardware);
    const vantrel::ui::SafeEnding ending(*program.Form1(), guardian.get());
    // The toolkit's texts are not on the window: they may wait until it is
    // on the screen.
    vantrel::ui::AfterFirstPaint(program.Form1(), [&translator] { vantrel::launch::UseFrenchToolkitTexts(translator); });
    program.Form1()->show();
    // Ask for the focus even where no window manager hands it out, so that
    // the activation of start-up always happens.
    program.Form1()->activateWindow();
    return application.exec();
}
