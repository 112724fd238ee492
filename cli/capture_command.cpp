// capture: the samples of one window around the first trigger, as CSV in
// the log's layouts with t = 0 at the trigger, written once the window is
// whole; the file holds the header alone when no trigger came.
#include <cstdio>
#include <span>
#include <string>

#include "acquisition/csv_writer.h"
#include "acquisition/trigger.h"
#include "acquisition/wide_csv.h"
#include "actions/number_text.h"
#include "card/failures.h"
#include "cli/commands.h"
#include "cli/csv_destination.h"

namespace vantrel::cli {
namespace {

// Hands every sample to the trigger, and ends the run once the window is
// whole, or once the time-out passed with no trigger.
class TriggerSink final : public SampleSink {
public:
    // The engine is shared with RunCapture, which reads its state after the run to explain why no
    // window came.
    TriggerSink(TriggerEngine& engine, std::optional<std::chrono::nanoseconds> timeout)
        : engine_(engine), timeout_(timeout) {}

    // Feeds the engine one sample at a time; a completed window is added to windows_. The time-out
    // applies only while no trigger has come: once the engine is triggered, the window may go on
    // filling past the limit. With a limit of 2 s, a trigger at 1.9 s still gets its full window.
    void take(const Sample& sample) override {
        engine_.feed(std::span(&sample, 1), windows_);
        if (timeout_ && windows_.empty() && engine_.state() != TriggerState::triggered && sample.time >= *timeout_)
            timedOut_ = true;
    }
    // Ends the run through the acquisition's own check, so the sample that completes the window or
    // reaches the time-out is the last one needed.
    bool enough() const override { return !windows_.empty() || timedOut_; }
    const std::vector<CapturedWindow>& windows() const { return windows_; }
    bool timedOut() const { return timedOut_; }

private:
    TriggerEngine& engine_;
    std::optional<std::chrono::nanoseconds> timeout_;
    std::vector<CapturedWindow> windows_;
    bool timedOut_ = false;
};

// Milliseconds are the finest step shown: 1,500,000,000 ns gives "1.500 s".
std::string Seconds(std::chrono::nanoseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(time).count());
    return text;
}

std::string EdgeText(const TriggerSettings& s) {
    return InputName(s.channel) + (s.slope == TriggerSlope::rising ? " montant" : " descendant") + " à " +
           GeneralNumberText(s.level, '.') + " V";
}

// The window's samples of the inputs asked for, t = 0 at origin.
void WriteWindow(CsvWriter& writer, WideCsvRows* wide, const CapturedWindow& window, std::size_t captured,
                 std::chrono::nanoseconds origin) {
    // Samples are stored tick after tick, with window.inputs of them per tick, so k %
    // window.inputs is the input's place in the plan. With 3 inputs of which 2 are captured, k =
    // 0, 1, 3 and 4 are written while 2 and 5, the input read only for the trigger, are skipped.
    for (std::size_t k = 0; k < window.samples.size(); ++k) {
        if (k % window.inputs >= captured) continue;
        // A copy, because the window is const. Samples taken before the origin get negative times.
        Sample sample = window.samples[k];
        sample.time -= origin;
        if (wide) writer.writeRow(wide->add(sample));
        else writer.write(sample);
    }
    // Hands over what the last tick left pending, since no later sample will come to push it out.
    if (wide) writer.writeRow(wide->finish());
}

}  // namespace

// Opens the destination first, so an unusable path fails at once and not after a long wait for the
// trigger. The window is then gathered in memory and written after the run. Failures are collected
// in one string, where the first one wins, so that the later steps and the closing still take
// place.
int RunCapture(const Request& request, TickClock& clock, StopRequest& stop, const Terminal& terminal) {
    const CsvDestination opened = OpenCsvDestination(request.outputFile.value_or(std::string()));
    if (opened.fd < 0) {
        ReportFailure(terminal.err, opened.failure.c_str());
        return 1;
    }
    TriggerEngine engine(request.plan.inputs, request.trigger);
    TriggerSink sink(engine, request.timeout);
    // The wide layout's columns: the leading capturedInputs of the plan, the same ones that
    // WriteWindow lets through.
    const std::vector<InputChoice> written(request.plan.inputs.begin(),
                                           request.plan.inputs.begin() + static_cast<std::ptrdiff_t>(request.capturedInputs));
    // Taken just before the run, because sample times count from its start: startedAt plus a
    // sample's time gives its time of day.
    const WallTime startedAt = terminal.wallClock();
    Acquisition acquisition(request.plan, clock, stop);
    std::string failure;
    std::chrono::nanoseconds origin{0};
    {
        std::optional<CsvWriter> writer;
        try {
            // Lives only inside this try block, so real-time sampling ends before any file is
            // written.
            const RealtimeRun realtime(request, terminal.err);
            acquisition.run(sink);
        } catch (const PanelFailure& error) {
            // No return here: the file still gets its header, and the window if it was complete
            // before the failure.
            failure = error.what();
        }
        const CapturedWindow* window = sink.windows().empty() ? nullptr : &sink.windows().front();
        // t = 0 at the trigger's sample; in the wide layout, at its row's
        // time, that of the tick's first reading.
        if (window) origin = request.wideCsv ? window->samples[window->triggerTick * window->inputs].time
                                             : window->triggerTime();
        // The time of day of t = 0. A run started at 12:00:00 with its origin at 1.5 s gives
        // 12:00:01.5, and the shifted sample times are counted from there.
        const std::optional<WallTime> utc =
            request.utcColumn ? std::optional<WallTime>(startedAt + std::chrono::duration_cast<WallTime::duration>(origin))
                              : std::nullopt;
        // The writer can only be built now, since it needs utc, which depends on where the trigger
        // came.
        writer.emplace(opened.fd, opened.name, utc, &stop);
        WideCsvRows wide(written, utc);
        try {
            if (request.wideCsv) writer->writeRow(wide.header());
            else writer->writeHeader();
            if (window) WriteWindow(*writer, request.wideCsv ? &wide : nullptr, *window, request.capturedInputs, origin);
            writer->sync();
        } catch (const EWriteFailure& error) {
            // An acquisition failure is the cause worth reporting, so a write failure after it
            // does not replace it.
            if (failure.empty()) failure = error.what();
        }
        if (opened.created)
            if (const std::string folder = SyncFolderOf(opened.name); failure.empty()) failure = folder;
        ReportLeftLines(terminal.err, writer->leftLines());
        // Without a window there are three cases: the time-out passed, the trigger came but the
        // run ended before its window was full, or the run ended with no trigger. The time-out is
        // tested first, and sink.timedOut() can only be true when request.timeout holds a value,
        // which makes the dereference valid.
        if (failure.empty() && !window) {
            if (sink.timedOut())
                failure = "Aucun déclenchement en " + Seconds(*request.timeout) + " : " + EdgeText(request.trigger) +
                          " ne s'est pas présenté.";
            else if (engine.state() == TriggerState::triggered)
                failure = "Arrêt avant la fin de la fenêtre : rien d'écrit.";
            else
                failure = "Arrêt avant le déclenchement (" + EdgeText(request.trigger) + ").";
        }
    }
    // The close sits in the if's initializer, so it runs even after an earlier failure; only its
    // message is then dropped.
    if (const std::string closing = CloseCsvDestination(opened); failure.empty()) failure = closing;
    if (!failure.empty()) {
        ReportFailure(terminal.err, failure.c_str());
        return 1;
    }
    const TriggerSettings& s = request.trigger;
    // Goes to err because standard output may be carrying the CSV. The count of ticks before the
    // trigger is part of the window's total.
    std::fprintf(terminal.err, "Déclenchement : %s, à %s du début ; %zu tops dans %s, dont %zu avant.\n",
                 EdgeText(s).c_str(), Seconds(origin).c_str(), s.windowTicks, opened.name.c_str(),
                 s.preTriggerTicks);
    return 0;
}

}  // namespace vantrel::cli
