// The recorder at its heaviest (simulated card, offscreen): eight inputs
// every millisecond for ten seconds on the steady clock, whether every
// sample the worker took reached the window, and the late ticks and skipped slots; and ten
// minutes of them held and shown. Both report the window thread's busy time
// per redraw: everything it did from one refresh to the next (taking the
// samples, the lines, the axis, the painting).
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <atomic>
#include <chrono>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "acquisition/generation.h"
#include "acquisition/tick_clock.h"
#include "card/converter.h"
#include "card/ports.h"
#include "card/shared_simulated_card.h"
#include "card/registers.h"
#include "card/simulated_card.h"
#include "scope/duration_field.h"
#include "scope/input_choice.h"
#include "scope/recorder_clock.h"
#include "scope/scope_window.h"
#include "scope/chart_cursor.h"
#include "scope/trigger_controls.h"

#include <QComboBox>
#include <QDoubleSpinBox>

namespace {

// Times every event the window thread handles, outermost deliveries only.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    std::chrono::nanoseconds busy{0};

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const auto began = std::chrono::steady_clock::now();
        const bool handled = QApplication::notify(receiver, event);
        busy += std::chrono::steady_clock::now() - began;
        --depth_;
        return handled;
    }

private:
    int depth_ = 0;
};

TimedApplication* application = nullptr;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Shows the window with the eight inputs ticked, every millisecond, over a
// span; a card failure ends the benchmark with its message.
void PrepareEightInputs(vantrel::scope::ScopeWindow& window, int spanSeconds, benchmark::State& state) {
    window.setReporter([&state](const QString&, const QString& text) { state.SkipWithError(qPrintable(text)); });
    window.show();
    QApplication::processEvents();
    for (int channel = 0; channel < 8; ++channel) window.inputChoice()->input(channel)->setChecked(true);
    window.findChild<vantrel::scope::DurationField*>(QStringLiteral("periode"))->setValue(std::chrono::milliseconds{1});
    auto* span = window.findChild<vantrel::scope::DurationField*>(QStringLiteral("duree"));
    span->setText(QStringLiteral("%1 s").arg(spanSeconds));
    span->apply();
}

void ReportRedraws(benchmark::State& state, std::vector<double> frames) {
    if (!frames.empty()) frames.erase(frames.begin());  // the first one counts the start-up
    state.counters["redraws"] = static_cast<double>(frames.size());
    state.counters["redraw_p50_ms"] = Percentile(frames, 0.50);
    state.counters["redraw_p99_ms"] = Percentile(frames, 0.99);
    state.counters["redraw_max_ms"] = Percentile(frames, 1.0);
}

// tempsreel 1: the reading thread as vantrel-scope --realtime runs it;
// mesure 1: the trigger, the cursors and the measurements on.
void EightInputsEveryMillisecond(benchmark::State& state) {
    using namespace std::chrono_literals;
    vantrel::SimulatedCard card;
    vantrel::ScopedPortBackend use(card);
    vantrel::scope::SteadyRecorderClock clock;
    if (state.range(0) != 0) clock.useRealtime(vantrel::RealtimeLinesOn(stderr, "scope_bench"));
    vantrel::scope::ScopeWindow window(clock);
    // Room for every sample of the run: nothing leaves the rings.
    PrepareEightInputs(window, 20, state);
    if (state.range(1) == 1) {
        // Measuring: Auto on EA5's sine (0.5 Hz, 8 V peak) at 0 V over a
        // 2 s span (a capture of 2 000 ticks about every 2 s, the chart
        // showing the last), both cursors placed, the measurements between
        // them, the scale fitted to the readings.
        auto* span = window.findChild<vantrel::scope::DurationField*>(QStringLiteral("duree"));
        span->setText(QStringLiteral("2 s"));
        span->apply();
        vantrel::scope::TriggerControls* trigger = window.triggerControls();
        trigger->mode()->setCurrentIndex(1);
        trigger->source()->setCurrentIndex(5);
        trigger->level()->setValue(0);
        window.chartCursor()->placeAt(0.2, 0);
        window.chartCursor()->placeAt(1.8, 1);
        window.findChild<QComboBox*>(QStringLiteral("mesuresSur"))->setCurrentIndex(1);
        window.findChild<QComboBox*>(QStringLiteral("echelle"))->setCurrentIndex(1);
    }

    std::vector<double> frames;  // milliseconds of window-thread work per redraw
    std::chrono::nanoseconds atLastRefresh{0};
    std::vector<double> refreshes;  // milliseconds of the refresh alone, before painting
    window.setRefreshObserver([&](std::chrono::nanoseconds refresh) {
        refreshes.push_back(std::chrono::duration<double, std::milli>(refresh).count());
        // Called inside the refresh's own event, whose time is not yet
        // counted: it goes to the next frame, as the painting of this one does.
        frames.push_back(std::chrono::duration<double, std::milli>(application->busy - atLastRefresh).count());
        atLastRefresh = application->busy;
    });

    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        QPushButton* startOrPause = window.findChild<QPushButton*>(QStringLiteral("demarrer"));
        startOrPause->click();
        QEventLoop loop;
        QTimer::singleShot(10s, &loop, [&] {
            startOrPause->click();
            loop.quit();
        });
        loop.exec();
        state.SetIterationTime(static_cast<double>(elapsed.nsecsElapsed()) * 1e-9);
    }
    ReportRedraws(state, frames);

    const vantrel::scope::RecorderProgress& progress = window.progress();
    const double held = static_cast<double>(window.held()->held());
    state.counters["samples"] = static_cast<double>(progress.samples);
    state.counters["lost"] = static_cast<double>(progress.samples) - held;
    state.counters["late"] = static_cast<double>(progress.late);
    state.counters["skipped"] = static_cast<double>(progress.skipped);
    state.counters["rate_Hz"] = progress.rate;
    state.counters["refresh_p50_ms"] = Percentile(refreshes, 0.50);
    state.counters["refresh_p99_ms"] = Percentile(refreshes, 0.99);
    state.counters["captures"] = static_cast<double>(window.session().captures());
}
BENCHMARK(EightInputsEveryMillisecond)
    ->ArgNames({"tempsreel", "mesure"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A clock that runs free up to a time (every sleep ends at its deadline at
// once), then at the steady clock's pace: ten minutes of readings arrive in
// a few seconds, then the recording goes on in real time.
class FastForwardClock final : public vantrel::scope::RecorderClock {
public:
    explicit FastForwardClock(std::chrono::nanoseconds until) : until_(until) {}
    std::chrono::nanoseconds now() override {
        return switched_ ? until_ + (steady_.now() - switchedAt_) : time_;
    }
    void sleepUntil(std::chrono::nanoseconds deadline, const vantrel::StopRequest& stop) override {
        if (!switched_ && deadline < until_) {
            time_ = std::max(time_, deadline);
            return;
        }
        if (!switched_) {
            switched_ = true;
            switchedAt_ = steady_.now() - (time_ - until_);
        }
        steady_.sleepUntil(deadline - until_ + switchedAt_, stop);
    }
    void wake() override { steady_.wake(); }

private:
    vantrel::scope::SteadyRecorderClock steady_;
    std::chrono::nanoseconds until_;
    std::chrono::nanoseconds time_{0};
    std::chrono::nanoseconds switchedAt_{0};
    bool switched_ = false;
};

// The simulated card, its conversions over by the first status read: on a
// loaded machine a worker preempted for 10 ms in the middle of a busy poll
// would take it for a card that no longer answers.
class ReadyCard final : public vantrel::PortBackend {
public:
    void writeByte(vantrel::Port port, std::uint8_t value) override { card_.writeByte(port, value); }
    std::uint8_t readByte(vantrel::Port port) override {
        std::uint8_t value = card_.readByte(port);
        while (port == vantrel::portStatus && (value & 1) != 0) value = card_.readByte(port);
        return value;
    }
    void writeWord(vantrel::Port port, std::uint16_t value) override { card_.writeWord(port, value); }
    std::uint16_t readWord(vantrel::Port port) override { return card_.readWord(port); }

private:
    vantrel::SimulatedCard card_;
};

// Ten minutes at 1 ms of eight inputs held and shown (4.8 million readings,
// each line decimated) while the recording goes on in real time: the window
// thread's time per redraw over five seconds.
void TenMinutesShown(benchmark::State& state) {
    using namespace std::chrono_literals;
    ReadyCard card;
    vantrel::ScopedPortBackend use(card);
    FastForwardClock clock(600s);
    vantrel::scope::ScopeWindow window(clock);
    PrepareEightInputs(window, 600, state);

    constexpr std::size_t full = 8 * 600'000;
    std::vector<double> frames;
    std::chrono::nanoseconds atLastRefresh{0};
    bool counting = false;
    window.setRefreshObserver([&](std::chrono::nanoseconds) {
        if (counting)
            frames.push_back(std::chrono::duration<double, std::milli>(application->busy - atLastRefresh).count());
        atLastRefresh = application->busy;
    });
    for (auto _ : state) {
        QPushButton* startOrPause = window.findChild<QPushButton*>(QStringLiteral("demarrer"));
        startOrPause->click();
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (!window.recording()) loop.quit();  // the card failed
            if (counting || window.held()->held() < full) return;
            counting = true;
            QTimer::singleShot(5s, &loop, [&] {
                startOrPause->click();
                loop.quit();
            });
        });
        check.start(100ms);
        loop.exec();
    }
    ReportRedraws(state, frames);
    state.counters["held"] = static_cast<double>(window.held()->held());
}
BENCHMARK(TenMinutesShown)->Iterations(1)->Unit(benchmark::kSecond);


// The recorder at 1 kHz on EA0 to EA7 on the shared simulated card of a
// folder of its own, beside another program on the same card:
// - Arg 0: a log taking EA2 back to back; its rate alone (2 s) and beside
//   the recorder (10 s), and their ratio;
// - Arg 1: a sine on SA1 updated every millisecond; its updates, late and
//   skipped ones, and worst lateness.
// The recorder's late ticks and skipped slots in both.
void EightInputsBesideAnotherProgram(benchmark::State& state) {
    using namespace std::chrono_literals;
    char pattern[] = "/tmp/vantrel-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("mkdtemp");
        return;
    }
    const std::string folder = pattern;
    const bool wave = state.range(0) == 1;
    // What the other program counts, seen by this one.
    auto* shared = static_cast<std::atomic<std::uint64_t>*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    new (shared) std::atomic<std::uint64_t>[4]{};
    const auto other = [&](std::chrono::nanoseconds length) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        vantrel::SharedSimulatedCard card(vantrel::CardFault::none, folder);
        vantrel::ScopedPortBackend use(card);
        if (wave) {
            vantrel::GenerationPlan plan;
            vantrel::Waveform sine;
            sine.frequency = 10.0;
            sine.amplitude = 5.0;
            plan.sa1 = sine;
            plan.duration = length;
            vantrel::SteadyTickClock clock;
            vantrel::StopRequest stop;
            const vantrel::GenerationSummary s = vantrel::Generation(plan, clock, stop).run();
            shared[0] = s.updates;
            shared[1] = s.late;
            shared[2] = s.skipped;
            shared[3] = static_cast<std::uint64_t>(s.worstLateness.count());
        } else {
            const auto end = std::chrono::steady_clock::now() + length;
            std::uint64_t n = 0;
            while (std::chrono::steady_clock::now() < end) {
                (void)vantrel::AcquireInput(2, 0);
                ++n;
            }
            shared[0] = n;
        }
        _exit(0);
    };
    double solo = 0;
    if (!wave) {
        waitpid(other(2s), nullptr, 0);
        solo = static_cast<double>(shared[0].load()) / 2.0;
    }
    vantrel::SharedSimulatedCard card(vantrel::CardFault::none, folder);
    vantrel::ScopedPortBackend use(card);
    vantrel::scope::SteadyRecorderClock clock;
    vantrel::scope::ScopeWindow window(clock);
    PrepareEightInputs(window, 20, state);
    for (auto _ : state) {
        QPushButton* startOrPause = window.findChild<QPushButton*>(QStringLiteral("demarrer"));
        startOrPause->click();
        const pid_t beside = other(10s);
        QEventLoop loop;
        QTimer::singleShot(10s, &loop, [&] {
            startOrPause->click();
            loop.quit();
        });
        loop.exec();
        waitpid(beside, nullptr, 0);
    }
    const vantrel::scope::RecorderProgress& progress = window.progress();
    state.counters["recorder_late"] = static_cast<double>(progress.late);
    state.counters["recorder_skipped"] = static_cast<double>(progress.skipped);
    if (wave) {
        state.counters["wave_updates"] = static_cast<double>(shared[0].load());
        state.counters["wave_late"] = static_cast<double>(shared[1].load());
        state.counters["wave_skipped"] = static_cast<double>(shared[2].load());
        state.counters["wave_worst_us"] = static_cast<double>(shared[3].load()) / 1e3;
    } else {
        const double beside = static_cast<double>(shared[0].load()) / 10.0;
        state.counters["log_alone_per_s"] = solo;
        state.counters["log_beside_per_s"] = beside;
        state.counters["log_kept"] = solo > 0 ? beside / solo : 0;
    }
    munmap(shared, 4096);
    std::filesystem::remove_all(folder);
}
BENCHMARK(EightInputsBesideAnotherProgram)->ArgName("log0_onde1")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The recorder keeps its settings: not in the user's own.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    TimedApplication app(argc, argv);
    application = &app;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
