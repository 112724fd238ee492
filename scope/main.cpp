// The recorder's entry: options, port access (acquired before anything else
// runs, then every capability dropped), the application, the window, and
// the event loop until the window closes.
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <QApplication>
#include <QTranslator>

#include "card/hardware_ports.h"
#include "launch/port_access.h"
#include "launch/program_start.h"
#include "scope/icon.h"
#include "scope/scope_options.h"
#include "scope/scope_program.h"

namespace {

const QString programName = QStringLiteral("vantrel-scope");

}  // namespace

int main(int argc, char** argv) {
    using vantrel::launch::CommandLineOutcome;

    vantrel::launch::SurviveClosedPipes();

    const vantrel::scope::ScopeOptions options =
        vantrel::scope::ParseScopeOptions(vantrel::launch::Arguments(argc, argv));
    switch (options.outcome) {
    case CommandLineOutcome::run:
        break;
    case CommandLineOutcome::help:
    case CommandLineOutcome::version: {
        // "Utilisation : vantrel-scope [options]", not the path it was started by.
        std::vector<char*> named(argv, argv + argc);
        static char name[] = "vantrel-scope";
        named[0] = name;
        named.push_back(nullptr);
        vantrel::launch::ShowHelpOrVersion(argc, named.data(), programName,
                                           options.outcome == CommandLineOutcome::version,
                                           &vantrel::scope::DeclareScopeOptions);
    }
    case CommandLineOutcome::error:
        std::fprintf(stderr, "vantrel-scope : %s\nvantrel-scope --help donne l'utilisation.\n",
                     options.error.toLocal8Bit().constData());
        return 2;
    }

    // Before the application object and its threads exist.
    vantrel::HardwarePorts hardware;
    vantrel::launch::OpenCardPorts(options.card, hardware);

    QApplication application(argc, argv);
    vantrel::launch::NameApplication(programName);
    QApplication::setWindowIcon(vantrel::scope::ScopeIcon());
    QTranslator translator;
    vantrel::launch::UseFrenchToolkitTexts(translator);

    vantrel::scope::SteadyRecorderClock clock;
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
