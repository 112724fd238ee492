#include "acquisition/generation.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "acquisition/sample.h"
#include "card/converter.h"

namespace vantrel {
namespace {

std::string Number(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

double NyquistFrequency(std::chrono::nanoseconds interval) {
    return 0.5e9 / static_cast<double>(interval.count());
}

double HighestFrequency(std::chrono::nanoseconds interval) { return NyquistFrequency(interval) - 1e-3; }

void CheckFrequency(double frequency, std::chrono::nanoseconds interval) {
    const double limit = NyquistFrequency(interval);
    if (frequency >= limit) {
        throw EWaveform("fréquence de " + Number("%g Hz", frequency) + " : elle doit rester sous " +
                        Number("%g Hz", limit) + ", la moitié de la cadence des mises à jour (une toutes les " +
                        Number("%g ms", static_cast<double>(interval.count()) / 1e6) + ")");
    }
}

// The shortest time a value of the table is held, in periods.
double ShortestStep(const UserTable& table) {
    if (table.seconds.empty()) return 1.0 / static_cast<double>(table.volts.size());
    double shortest = table.end - table.seconds.back();
    for (std::size_t i = 1; i < table.seconds.size(); ++i)
        shortest = std::min(shortest, table.seconds[i] - table.seconds[i - 1]);
    return shortest / table.end;
}

void CheckWaveform(const Waveform& w, std::chrono::nanoseconds interval) {
    w.check();
    if (w.shape == WaveShape::dc) return;
    if (w.shape != WaveShape::user) {
        CheckFrequency(w.frequency, interval);
        return;
    }
    // A table is drawn as long as each of its values lasts an update.
    const double step = ShortestStep(w.table) / w.frequency;
    const double seconds = static_cast<double>(interval.count()) / 1e9;
    if (w.table.volts.size() > 1 && step * (1.0 + 1e-9) < seconds) {
        throw EWaveform("table à " + Number("%g Hz", w.frequency) + " : une valeur y dure " +
                        Number("%g ms", step * 1e3) + ", moins d'une mise à jour (une toutes les " +
                        Number("%g ms", seconds * 1e3) + ")");
    }
}

Generation::Generation(GenerationPlan plan, TickClock& clock, StopRequest& stop)
    : plan_(std::move(plan)), clock_(clock), stop_(stop), schedule_(plan_.interval) {
    if (!plan_.sa1 && !plan_.sa2) throw EWaveform("aucune sortie à piloter");
    if (plan_.interval < shortestUpdateInterval) throw EWaveform("intervalle de mise à jour sous 1 ms");
    if (plan_.sa1) CheckWaveform(*plan_.sa1, plan_.interval);
    if (plan_.sa2) CheckWaveform(*plan_.sa2, plan_.interval);
}

std::pair<std::uint16_t, std::uint16_t> Generation::codesAt(std::chrono::nanoseconds since, std::uint16_t keep1,
                                                            std::uint16_t keep2) const {
    const Calibration* calibration = plan_.calibration.get();
    return {plan_.sa1 ? CalibratedCode(calibration, 1, plan_.sa1->valueAt(since)) : keep1,
            plan_.sa2 ? CalibratedCode(calibration, 2, plan_.sa2->valueAt(since)) : keep2};
}

// The outputs driven go back to 0 V; the other keeps what it has (its latch
// is written with the code it was last sent, and the send-end write leaves
// it as it is).
void Generation::end() noexcept {
    if (plan_.hold || summary_.updates == 0) return;
    try {
        if (plan_.sa1 && plan_.sa2) {
            ResetOutputs();
        } else {
            SendOutput(plan_.sa1 ? 1 : 2, outputZeroCode);
        }
    } catch (...) {
        // The card failed: the failure that ended the run is the one said,
        // and the program's own ending resets.
    }
}

GenerationSummary Generation::run() {
    summary_ = {};
    const std::chrono::nanoseconds start = clock_.now();
    const auto since = [&] { return clock_.now() - start; };
    const std::chrono::nanoseconds interval = plan_.interval;
    std::chrono::nanoseconds readyAt{0};
    try {
        while (!stop_.requested()) {
            if (plan_.duration && schedule_.nextDue() >= *plan_.duration) break;
            std::chrono::nanoseconds now = readyAt;
            if (schedule_.nextDue() > readyAt) {
                clock_.sleepUntil(start + schedule_.nextDue(), stop_);
                if (stop_.requested()) break;
                now = since();
            }
            const std::chrono::nanoseconds due = schedule_.nextDue();
            schedule_.take(readyAt, now);
            // The slot due now: its own for an update on time, a later one
            // for a late update.
            const std::chrono::nanoseconds planned = interval * (now / interval);
            if (plan_.duration && planned >= *plan_.duration) break;
            const auto [sa1, sa2] = codesAt(planned, outputZeroCode, outputZeroCode);
            if (plan_.sa1 && plan_.sa2) {
                SendOutputs(sa1, sa2);
            } else {
                SendOutput(plan_.sa1 ? 1 : 2, plan_.sa1 ? sa1 : sa2);
            }
            ++summary_.updates;
            summary_.lastPlanned = planned;
            readyAt = since();
            // How long after its planned time the value reached the output.
            summary_.worstLateness = std::max(summary_.worstLateness, readyAt - due);
            summary_.late = schedule_.late();
            summary_.skipped = schedule_.skipped();
            summary_.elapsed = readyAt;
        }
    } catch (...) {
        summary_.elapsed = since();
        end();
        throw;
    }
    summary_.stopped = stop_.requested();
    end();
    return summary_;
}

}  // namespace vantrel
