// What log tells a person while it runs and when it ends.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "acquisition/acquisition.h"
#include "acquisition/tick_clock.h"

namespace vantrel::cli {

// How long a plan runs, when that is known beforehand: its duration, or its
// count of ticks on a schedule; unknown past what nanoseconds can count.
std::optional<std::chrono::nanoseconds> PlannedTime(const AcquisitionPlan& plan);

// Ticks taken late and slots skipped (no tick taken) are counted apart:
// "1200 mesures  12.0 s / 60.0 s  100 mesures/s  0 en retard  0 sauté"
std::string StatusText(const AcquisitionSummary& done, std::optional<std::chrono::nanoseconds> total);

// "Fin : 600 mesures en 6.000 s (100 mesures/s), 0 top en retard, 0 top sauté,
// dans mesures.csv, début 2026-12-15T13:49:08.123Z."
// with "Arrêt demandé" or "Échec" in place of "Fin"; start: when the run
// began, in ISO 8601 UTC.
std::string SummaryText(const AcquisitionSummary& done, const std::string& destination, bool failed,
                        const std::string& start);

// The status line on a terminal, redrawn in place at most ten times a second.
class StatusLine {
public:
    static constexpr std::chrono::milliseconds period{100};

    StatusLine(std::FILE* err, TickClock& clock, std::optional<std::chrono::nanoseconds> total)
        : err_(err), clock_(clock), total_(total) {}
    // The run whose progress is shown.
    void follow(const Acquisition& acquisition) { acquisition_ = &acquisition; }
    // Redraws when the last drawing is a period old.
    void refresh();
    // Erases the line, before the summary.
    void clear();

private:
    std::FILE* err_;
    TickClock& clock_;
    const Acquisition* acquisition_ = nullptr;
    std::optional<std::chrono::nanoseconds> total_;
    std::optional<std::chrono::nanoseconds> drawnAt_;
};

// A clock whose long sleeps are cut into slices of a status period, with the
// status line redrawn after each, so that it moves even between slow ticks.
class StatusTickClock final : public TickClock {
public:
    StatusTickClock(TickClock& inner, StatusLine& status) : inner_(inner), status_(status) {}
    std::chrono::nanoseconds now() override { return inner_.now(); }
    void sleepUntil(std::chrono::nanoseconds deadline, const StopRequest& stop) override;

private:
    TickClock& inner_;
    StatusLine& status_;
};

}  // namespace vantrel::cli
