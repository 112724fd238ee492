// The panel's one report of failures: every event handler runs inside
// RunGuarded, and a failure that leaves it becomes a modal message box with
// the stop icon, one OK button, the program title as caption and the
// failure's message. The event loop then goes on; no exception ever
// reaches Qt.
#pragma once

#include <exception>
#include <functional>

#include <QString>

namespace vantrel::ui {

// The program title from an executable path: the file name without its
// folder and without everything from its first full stop on, the first
// character unchanged and all others in lower case ("AbcDef.exe" gives
// "Abcdef").
QString ProgramTitle(const QString& executablePath);

// The text of a report: the message, followed by a full stop when its last
// character sorts after the full stop.
QString ReportText(const QString& message);

// Shows one report. The default shows the modal message box; tests install
// their own to watch the reports without blocking.
using Reporter = std::function<void(const QString& caption, const QString& text)>;

// Installs a reporter (an empty one restores the message box) and returns
// the one it replaces.
Reporter SetReporter(Reporter reporter);

// Reports a failure's message now, under the title of the running program
// (from its executable's real path).
void ReportFailure(const QString& message);

// Reports a failure raised while a mouse button is held (a focus move made
// by a press): the report waits until the button is released, so that the
// box never takes a press whose release it would swallow. A report made in
// the meantime shows it first, so reports keep the order of the failures.
void ReportFailureAfterClick(const QString& message);

// The message of the failure being handled, in UTF-8.
QString CurrentFailureMessage(std::exception_ptr failure);

// Runs one event handler; a failure that leaves it is reported by report
// (ReportFailure by default) and the handler's remaining steps are skipped.
// Returns whether the handler ran to its end.
template <class Handler>
bool RunGuarded(Handler&& handler, void (*report)(const QString&) = &ReportFailure) noexcept {
    try {
        handler();
        return true;
    } catch (...) {
        report(CurrentFailureMessage(std::current_exception()));
        return false;
    }
}

}  // namespace vantrel::ui
