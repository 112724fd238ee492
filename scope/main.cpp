// The recorder's entry: options, the start on the card (launch/card_start.h,
// before anything else runs), the application, the window, and the event
// loop until the window closes.
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <QApplication>
#include <QTranslator>

#include "card/hardware_ports.h"
#include "launch/card_start.h"
#include "launch/command_line_end.h"
#include "launch/program_start.h"
#include "scope/icon.h"
#include "scope/scope_options.h"
#include "scope/scope_program.h"

namespace {

const QString programName = QStringLiteral("vantrel-scope");

}  // namespace

int main(int argc, char** argv) {

    vantrel::launch::SurviveClosedPipes();

    const vantrel::scope::ScopeOptions options =
        vantrel::scope::ParseScopeOptions(vantrel::launch::Arguments(argc, argv));
    if (const auto status = vantrel::launch::EndWithoutRun(
            options.outcome, "vantrel-scope", options.error.toLocal8Bit().toStdString(),
            [argc, argv](bool version) -> int {
                // "Utilisation : vantrel-scope [options]", not the path it was started by.
                std::vector<char*> named(argv, argv + argc);
                static char name[] = "vantrel-scope";
                named[0] = name;
                named.push_back(nullptr);
                vantrel::launch::ShowHelpOrVersion(argc, named.data(), programName, version,
                                                   &vantrel::scope::DeclareScopeOptions);
            })) {
        return *status;
    }

    // Before the application object and its threads exist. The recorder
    // only reads: no guardian.
    // The right to real time outlives the capabilities the start drops.
    if (options.realtime) vantrel::KeepRealtimeRight();
    vantrel::launch::CardStart start(options.card, "vantrel-scope");
    vantrel::HardwarePorts& hardware = start.hardware();

    QApplication application(argc, argv);
    vantrel::launch::NameApplication(programName);
    QApplication::setWindowIcon(vantrel::scope::ScopeIcon());
    QTranslator translator;
    vantrel::launch::UseFrenchToolkitTexts(translator);

    vantrel::scope::SteadyRecorderClock clock;
    if (options.realtime) clock.useRealtime(vantrel::RealtimeLinesOn(stderr, "vantrel-scope"));
    std::unique_ptr<vantrel::scope::ScopeProgram> program;
    try {
        // The shared simulated card may be refused (a file that is not ours).
        program = std::make_unique<vantrel::scope::ScopeProgram>(options.card, hardware, clock);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vantrel-scope : %s\n", failure.what());
        return 1;
    }
    program->window()->show();
    return application.exec();
}
