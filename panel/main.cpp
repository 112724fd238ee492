// The panel's entry: options, the start on the card (launch/card_start.h,
// before anything else runs), the application, the two windows, and the
// event loop until the main window closes.
#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>
#include <QString>
#include <QTranslator>

#include "actions/self_test.h"
#include "card/hardware_ports.h"
#include "card/ports.h"
#include "launch/card_start.h"
#include "launch/command_line_end.h"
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
    if (const auto status = vantrel::launch::EndWithoutRun(
            parsed.outcome, "vantrel-panel", parsed.error.toLocal8Bit().toStdString(),
            [argc, argv](bool version) -> int {
                vantrel::launch::ShowHelpOrVersion(argc, argv, programName, version, &vantrel::ui::DeclareOptions);
            },
            "les options")) {
        return *status;
    }

    // Before the application object and its threads exist; the guardian
    // right after the ports, before the toolkit: whoever ends the panel, the
    // outputs are reset.
    vantrel::launch::CardStart start(parsed.options, "vantrel-panel");
    if (!start.guardOutputs(argv)) return 1;
    vantrel::HardwarePorts& hardware = start.hardware();
    vantrel::OutputGuardian* const guardian = start.guardian();

    if (parsed.options.autotest) {
        const vantrel::ui::EndingSignalsHeld held;
        const std::unique_ptr<vantrel::CardBackend> card = start.openBackend();
        vantrel::UsePortBackend(card->backend());
        const int verdict = vantrel::RunLoopbackSelfTest(
            stdout, vantrel::ui::DecimalSeparatorOf(QLocale::system()), start.refusedAdvice());
        // The self-test ends with its reset, also after a failure.
        if (guardian) guardian->normalEndDone();
        return verdict;
    }

    QApplication application(argc, argv);
    vantrel::launch::NameApplication(programName);
    QApplication::setWindowIcon(vantrel::ui::PanelIcon());
    QTranslator translator;

    vantrel::ui::PanelProgram program(parsed.options, hardware);
    const vantrel::ui::SafeEnding ending(*program.Form1(), guardian);
    // The toolkit's texts are not on the window: they may wait until it is
    // on the screen.
    vantrel::ui::AfterFirstPaint(program.Form1(), [&translator] { vantrel::launch::UseFrenchToolkitTexts(translator); });
    program.Form1()->show();
    // Ask for the focus even where no window manager hands it out, so that
    // the activation of start-up always happens.
    program.Form1()->activateWindow();
    return application.exec();
}
