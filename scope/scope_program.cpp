/*
 * Builds the card backend, makes it the one in use and only then creates the window, and takes the
 * window down first.
 */
#include "scope/scope_program.h"

#include "card/ports.h"

namespace vantrel::scope {

QString ScopeCaption(const CardChoice& card) {
    QString text = QString::fromUtf8(ScopeWindow::caption);
    if (card.simulation) text += QStringLiteral(" (simulation)");
    return text;
}

ScopeProgram::ScopeProgram(const CardChoice& card, PortBackend& hardware, RecorderClock& clock,
                           std::FILE* traceOut)
    : card_(card, hardware, traceOut) {
    // Done before the window exists, so that whatever it starts finds this backend in place.
    UsePortBackend(card_.backend());
    window_ = std::make_unique<ScopeWindow>(clock);
    window_->setWindowTitle(ScopeCaption(card));
}

// The window's worker is gone before the card it reads.
ScopeProgram::~ScopeProgram() { window_.reset(); }

}  // namespace vantrel::scope
