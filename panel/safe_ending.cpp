/*
 * Brings the ways the panel can end to one reset of the outputs. A signal's number goes through a
 * pipe to the event loop, which closes the window and exits; the end of the session closes the
 * window too. aboutToQuit and atexit both call resetUnlessDone, which acts only if neither the
 * close nor an earlier call has. The signal and exit callbacks reach the object through file-level
 * state, so only one SafeEnding may live at a time.
 */
#include "panel/safe_ending.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "card/converter.h"
#include "card/output_guardian.h"
#include "panel/error_report.h"
#include "panel/main_window.h"

namespace vantrel::ui {
namespace {

constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler writes the signal's number into it, the event
// loop reads it. Nothing else is safe inside a signal handler.
int signalPipe[2] = {-1, -1};
struct sigaction previousActions[std::size(endingSignals)];

// Null once the object is destroyed, which makes ResetAtExit do nothing.
SafeEnding* armed = nullptr;

void OnEndingSignal(int signal) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &number, 1);
    errno = saved;
}

void ResetAtExit() {
    if (armed) armed->resetUnlessDone();
}

void WriteOnStandardError(const QString& caption, const QString& text) {
    std::fprintf(stderr, "%s : %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

}  // namespace

SafeEnding::SafeEnding(TForm1& form1, OutputGuardian* guardian) : form1_(form1), guardian_(guardian) {
    armed = this;
    if (guardian_) {
        guardianNotifier_ = new QSocketNotifier(guardian_->descriptor(), QSocketNotifier::Read, this);
        connect(guardianNotifier_, &QSocketNotifier::activated, this, &SafeEnding::watchGuardian);
    }
    // A function-local static: the exit callback is registered once per process, even if another
    // SafeEnding is built later.
    static const bool registered = std::atexit(&ResetAtExit) == 0;
    (void)registered;
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SafeEnding::resetUnlessDone);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &SafeEnding::endWithSession);

    // Without the pipe the signals keep their previous actions, while the connections made above
    // still work.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("vantrel-panel : pipe2");
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SafeEnding::readSignals);
    struct sigaction action = {};
    action.sa_handler = &OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
        sigaction(endingSignals[i], &action, &previousActions[i]);
    }
}

SafeEnding::~SafeEnding() {
    armed = nullptr;
    if (signalPipe[0] < 0) return;
    // The previous actions come back before the pipe is closed, so no handler writes to a closed
    // descriptor; the notifier goes before its descriptor for the same reason.
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
        sigaction(endingSignals[i], &previousActions[i], nullptr);
    }
    delete notifier_;
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void SafeEnding::readSignals() {
    unsigned char number = 0;
    // The pipe is non-blocking, so the loop stops when it is empty. The last number wins: SIGINT
    // (2) then SIGTERM (15) gives exit code 128 + 15 = 143.
    int last = 0;
    while (read(signalPipe[0], &number, 1) == 1) last = number;
    if (last != 0) endBySignal(last);
}

void SafeEnding::endBySignal(int signal) {
    closeWindow();
    // Also out of a modal window's loop (the Info window, a report).
    QCoreApplication::exit(128 + signal);
}

void SafeEnding::endWithSession() { closeWindow(); }

void SafeEnding::closeWindow() {
    const Reporter previous = SetReporter(&WriteOnStandardError);
    form1_.close();
    SetReporter(previous);
}

void SafeEnding::resetUnlessDone() {
    if (!resetDone_ && !form1_.outputsResetByClose()) {
        // Set before the attempt, so a refused reset is not tried again at exit; resetMade_ is set
        // only if ResetOutputs returns.
        resetDone_ = true;
        try {
            ResetOutputs();
            resetMade_ = true;
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "vantrel-panel : remise à 0 des sorties impossible : %s\n", failure.what());
        }
    }
    if (guardian_ && (resetMade_ || form1_.outputsResetByClose())) guardian_->normalEndDone();
}

void SafeEnding::watchGuardian() {
    if (!guardian_->gone()) return;
    // The notifier fires for as long as the descriptor is readable, so it is switched off to
    // report the loss once.
    guardianNotifier_->setEnabled(false);
    // A guardian that goes after being told of the normal end is expected to, and is not reported.
    if (guardian_->normalEndTold()) return;
    const QString text = QString::fromStdString(guardian_->goneText());
    std::fprintf(stderr, "vantrel-panel : %s\n", text.toLocal8Bit().constData());
    ReportFailure(text);
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : endingSignals) sigaddset(&held, signal);
    // Blocked signals stay pending. The mask found here is saved, and the destructor puts it back.
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    // A signal let through ends the process at once: what was printed is
    // written out first.
    std::fflush(nullptr);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vantrel::ui
