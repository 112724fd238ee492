// The panel ends with its outputs reset, however it ends: its window closed
// by the operator; SIGTERM, SIGINT or SIGHUP, and the end of the desktop
// session, which close the window as the operator would; and, as a last
// resort, an exit that bypasses the window (the toolkit calls exit() when
// the X connection is lost). The outputs are reset once: never a second
// time after the window's close. For SIGKILL, a crash (SIGSEGV, SIGABRT
// ...), SIGQUIT or the OOM killer, the guardian of the outputs (card/
// output_guardian.h) makes the reset: it is told the normal end is done
// once the panel's own final reset is made, and its own death is reported.
// Only power loss leaves the outputs as they were.
#pragma once

#include <signal.h>

#include <QObject>

class QSocketNotifier;

namespace vantrel {
class OutputGuardian;
}

namespace vantrel::ui {

class TForm1;

class SafeEnding final : public QObject {
public:
    // Watches form1 (the main window) and takes over the three signals until
    // destroyed. One at a time. guardian: the guardian of the outputs, told
    // when the final reset is made and watched (may be nullptr).
    explicit SafeEnding(TForm1& form1, OutputGuardian* guardian = nullptr);
    ~SafeEnding() override;
    SafeEnding(const SafeEnding&) = delete;
    SafeEnding& operator=(const SafeEnding&) = delete;

    // Closes the main window as the operator would, its failures written on
    // standard error (nobody may be there to answer a box), then ends the
    // event loop with 128 + signal.
    void endBySignal(int signal);

    // The end of the desktop session: closes the main window likewise.
    void endWithSession();

    // The reset of the end, unless the window's close has made it (a close
    // whose reset was refused leaves it to do). This is what runs when the
    // event loop or the process ends another way. Once the reset is made,
    // the guardian is told the normal end is done; a reset refused is left
    // to the guardian, which tries once more.
    void resetUnlessDone();

private:
    void closeWindow();
    void readSignals();
    void watchGuardian();

    TForm1& form1_;
    OutputGuardian* guardian_;
    bool resetDone_ = false;
    bool resetMade_ = false;
    QSocketNotifier* notifier_ = nullptr;
    QSocketNotifier* guardianNotifier_ = nullptr;
};

// Holds SIGTERM, SIGINT and SIGHUP back while it lives, for work that has
// no event loop and resets the outputs at its end (the self-test): a signal
// that came meanwhile ends the program once that reset is made.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace vantrel::ui
