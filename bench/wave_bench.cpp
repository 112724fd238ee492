// A sine on SA1 updated every millisecond for 60 s on the shared simulated
// card of a folder of its own: how far after its planned instant (start +
// k × interval) each update's value reached the card (p50, p99, max), the
// late and skipped updates, and the last planned instant, which must lie
// exactly on the grid (no drift).
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "acquisition/generation.h"
#include "acquisition/realtime.h"
#include "acquisition/tick_clock.h"
#include "card/ports.h"
#include "card/registers.h"
#include "card/shared_simulated_card.h"

namespace {

using Clock = std::chrono::steady_clock;

// The card, and the instant of each send-end write.
class Timed final : public vantrel::PortBackend {
public:
    explicit Timed(vantrel::PortBackend& card) : card_(card) { sends.reserve(70000); }
    std::vector<Clock::time_point> sends;
    void writeByte(vantrel::Port port, std::uint8_t v) override {
        card_.writeByte(port, v);
        if (port == vantrel::portSendEnd) sends.push_back(Clock::now());
    }
    std::uint8_t readByte(vantrel::Port port) override { return card_.readByte(port); }
    void writeWord(vantrel::Port port, std::uint16_t v) override { card_.writeWord(port, v); }
    std::uint16_t readWord(vantrel::Port port) override { return card_.readWord(port); }
    void lockCard() override { card_.lockCard(); }
    void unlockCard() noexcept override { card_.unlockCard(); }

private:
    vantrel::PortBackend& card_;
};

// The steady clock, and the instant of the run's start (its first reading).
class StartNoted final : public vantrel::TickClock {
public:
    std::chrono::nanoseconds now() override {
        const auto t = clock_.now();
        if (!started_) {
            started_ = true;
            start = Clock::now();
        }
        return t;
    }
    void sleepUntil(std::chrono::nanoseconds deadline, const vantrel::StopRequest& stop) override {
        clock_.sleepUntil(deadline, stop);
    }
    Clock::time_point start;

private:
    vantrel::SteadyTickClock clock_;
    bool started_ = false;
};

void SineEveryMillisecond(benchmark::State& state) {
    char pattern[] = "/tmp/vantrel-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("mkdtemp");
        return;
    }
    const auto interval = std::chrono::milliseconds{1};
    const auto length = std::chrono::seconds{state.range(0)};
    vantrel::GenerationSummary summary;
    std::vector<double> lateness;
    Clock::time_point start;
    {
        vantrel::SharedSimulatedCard card(vantrel::CardFault::none, pattern);
        Timed timed(card);
        vantrel::ScopedPortBackend use(timed);
        for (auto _ : state) {
            vantrel::GenerationPlan plan;
            vantrel::Waveform sine;
            sine.frequency = 10.0;
            sine.amplitude = 5.0;
            plan.sa1 = sine;
            plan.interval = interval;
            plan.duration = length;
            plan.hold = true;  // every send is an update
            StartNoted clock;
            vantrel::StopRequest stop;
            std::optional<vantrel::RealtimeSampling> sampling;
            if (state.range(1) != 0)
                sampling.emplace(vantrel::RealtimeSettings{}, vantrel::RealtimeLinesOn(stderr, "wave_bench"));
            if (sampling && !sampling->granted()) state.SkipWithError("temps réel refusé");
            summary = vantrel::Generation(plan, clock, stop).run();
            state.counters["dropped"] = sampling && sampling->dropped() ? 1 : 0;
            start = clock.start;
        }
        // Past the last grid point before it: exact while below an interval.
        for (const auto& sent : timed.sends) {
            const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(sent - start);
            lateness.push_back(static_cast<double>((since % interval).count()) / 1e3);
        }
    }
    std::filesystem::remove_all(pattern);
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double p) { return lateness[static_cast<std::size_t>(p * static_cast<double>(lateness.size() - 1))]; };
    state.counters["updates"] = static_cast<double>(summary.updates);
    state.counters["late"] = static_cast<double>(summary.late);
    state.counters["skipped"] = static_cast<double>(summary.skipped);
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = static_cast<double>(summary.worstLateness.count()) / 1e3;
    state.counters["drift_ns"] = static_cast<double>((summary.lastPlanned % interval).count());
}
// The same with --realtime: tempsreel 1.
BENCHMARK(SineEveryMillisecond)
    ->ArgNames({"secondes", "tempsreel"})
    ->ArgsProduct({{60}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
