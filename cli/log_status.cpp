/*
 * Turns an acquisition's summary into French text, for a line redrawn during the run and for the
 * sentence at its end. StatusTickClock drives the redrawing: between slices of a long sleep it
 * calls refresh, which asks the followed acquisition for its current summary and prints it through
 * StatusText. refresh and clear share drawnAt_, the time of the last drawing, empty until the
 * first one.
 */
#include "cli/log_status.h"

namespace vantrel::cli {
namespace {

double Seconds(std::chrono::nanoseconds t) { return std::chrono::duration<double>(t).count(); }

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// French keeps the singular for 0 as well as 1: "0 mesure", "1 mesure", "2 mesures".
std::string Count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n <= 1 ? one : many);
}

std::string Rate(const AcquisitionSummary& done) {
    const double seconds = Seconds(done.elapsed);
    return seconds > 0 ? Format("%.0f mesures/s", static_cast<double>(done.samples) / seconds)
                       : std::string("-- mesures/s");
}

}  // namespace

std::optional<std::chrono::nanoseconds> PlannedTime(const AcquisitionPlan& plan) {
    if (plan.duration) return plan.duration;
    // Without a count the end is unknown, and a zero interval would divide by zero below.
    if (!plan.count || plan.interval.count() <= 0) return std::nullopt;
    // Past some 292 years the nanoseconds overflow: too long to say.
    const auto most = static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count() / plan.interval.count());
    if (*plan.count > most) return std::nullopt;
    // 600 ticks 10 ms apart give 6 s; the test above keeps both the cast and the product in range.
    return plan.interval * static_cast<std::int64_t>(*plan.count);
}

std::string StatusText(const AcquisitionSummary& done, std::optional<std::chrono::nanoseconds> total) {
    std::string text = Count(done.samples, "mesure", "mesures");
    text += "  " + Format("%.1f s", Seconds(done.elapsed));
    if (total) text += " / " + Format("%.1f s", Seconds(*total));
    text += "  " + Rate(done);
    text += "  " + Count(done.late, "en retard", "en retard");
    text += "  " + Count(done.skipped, "sauté", "sautés");
    return text;
}

std::string SummaryText(const AcquisitionSummary& done, const std::string& destination, bool failed,
                        const std::string& start) {
    std::string text = failed ? "Échec" : done.stopped ? "Arrêt demandé" : "Fin";
    text += " : " + Count(done.samples, "mesure", "mesures");
    text += " en " + Format("%.3f s", Seconds(done.elapsed));
    text += " (" + Rate(done) + "), " + Count(done.late, "top en retard", "tops en retard");
    text += ", " + Count(done.skipped, "top sauté", "tops sautés");
    text += ", dans " + destination + ", début " + start + ".";
    return text;
}

void StatusLine::refresh() {
    if (!acquisition_) return;
    const std::chrono::nanoseconds now = clock_.now();
    if (drawnAt_ && now - *drawnAt_ < period) return;
    drawnAt_ = now;
    // The carriage return goes back to the first column, and the escape erases what a longer text
    // left behind.
    std::fprintf(err_, "\r%s\033[K", StatusText(acquisition_->summary(), total_).c_str());
    std::fflush(err_);
}

void StatusLine::clear() {
    if (!drawnAt_) return;
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
}

void StatusTickClock::sleepUntil(std::chrono::nanoseconds deadline, const StopRequest& stop) {
    // With 250 ms to go, two slices of 100 ms are slept here and the last 50 ms in one sleep
    // below, up to the exact deadline.
    while (!stop.requested() && deadline - inner_.now() > StatusLine::period) {
        inner_.sleepUntil(inner_.now() + StatusLine::period, stop);
        status_.refresh();
    }
    inner_.sleepUntil(deadline, stop);
}

}  // namespace vantrel::cli
