/*
 * Sets up the recorder in an order that matters: the card backend first, then the calibration,
 * then the window, from which readings can be started. A calibration that is refused does not stop
 * the program: none is put in use, and the reason goes to the trace and to the window.
 */
#include "scope/scope_program.h"

#include <chrono>
#include <cstdio>

#include "card/calibration.h"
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
    UsePortBackend(card_.backend());
    // The card's calibration, before any reading.
    const SimulatedCard* simulated = card_.simulatedCard();
    QString refusal;
    // Three outcomes: a calibration found is put in use, none found clears the one in use, and a
    // refused one clears it too and keeps the reason for the window.
    try {
        if (auto found = LoadCalibration(simulated ? SimulatedCalibrationPath() : RealCalibrationPath(),
                                         simulated ? SimulatedCardIdentity(simulated->identity()) : RealCardIdentity(),
                                         simulated == nullptr))
            UseCardCalibration(std::make_shared<const Calibration>(std::move(*found)));
        else
            UseCardCalibration(nullptr);
    } catch (const ECalibrationRefused& refused) {
        UseCardCalibration(nullptr);
        refusal = QString::fromUtf8(refused.what());
        // traceOut may be null; the line goes to stderr then.
        std::fprintf(traceOut ? traceOut : stderr, "vantrel-scope : %s ; volts nominaux\n", refused.what());
    }
    window_ = std::make_unique<ScopeWindow>(clock);
    window_->setWindowTitle(ScopeCaption(card));
    window_->setCalibrationStanding(
        QStringLiteral("Volts : ") +
            QString::fromStdString(StandingText(CardCalibrationInUse(), DayText(std::chrono::system_clock::now()))),
        refusal);
}

// The window's worker is gone before the card it reads.
ScopeProgram::~ScopeProgram() { window_.reset(); }

}  // namespace vantrel::scope
