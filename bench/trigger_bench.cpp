// The trigger engine's cost per sample, fed as the recorder's reading
// thread feeds it: blocks of samples of eight inputs, a 50 Hz sine of 8 V
// peak on the triggering one at 1 kHz (a tick a millisecond). Beside it,
// what the recorder does with every sample anyway (one copy into its
// pending vector), for scale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "acquisition/trigger.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t ticks = 100'000;
constexpr std::size_t blockSamples = 1024;

std::vector<vantrel::InputChoice> Inputs(std::size_t count) {
    std::vector<vantrel::InputChoice> inputs;
    for (std::size_t c = 0; c < count; ++c) inputs.push_back({static_cast<std::uint8_t>(c), 0});
    return inputs;
}

std::vector<vantrel::Sample> Trace(const std::vector<vantrel::InputChoice>& inputs) {
    std::vector<vantrel::Sample> samples;
    samples.reserve(ticks * inputs.size());
    for (std::size_t k = 0; k < ticks; ++k) {
        const auto time = std::chrono::milliseconds(k);
        const double volts = 8.0 * std::sin(2.0 * std::numbers::pi * 50.0 * static_cast<double>(k) * 1e-3 + 0.1);
        for (const auto& input : inputs) samples.push_back({time, input, 0, input.channel == 0 ? volts : 1.0});
    }
    return samples;
}

// Args: inputs, window ticks (0: a level never reached, the search alone).
void TriggerDetection(benchmark::State& state) {
    const auto inputs = Inputs(static_cast<std::size_t>(state.range(0)));
    const std::vector<vantrel::Sample> samples = Trace(inputs);
    vantrel::TriggerSettings settings;
    settings.channel = 0;
    settings.level = state.range(1) == 0 ? 9.5 : 0.0;
    settings.hysteresis = 0.1;
    settings.mode = vantrel::TriggerMode::normal;
    settings.windowTicks = state.range(1) == 0 ? 1000 : static_cast<std::size_t>(state.range(1));
    settings.preTriggerTicks = vantrel::PreTriggerTicks(settings.windowTicks, 20);
    std::size_t windows = 0;
    for (auto _ : state) {
        vantrel::TriggerEngine engine(inputs, settings);
        std::vector<vantrel::CapturedWindow> captured;
        const std::span<const vantrel::Sample> all(samples);
        for (std::size_t i = 0; i < all.size(); i += blockSamples) {
            engine.feed(all.subspan(i, std::min(blockSamples, all.size() - i)), captured);
            windows += captured.size();
            captured.clear();
        }
        benchmark::DoNotOptimize(engine.state());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
    state.counters["windows_per_run"] = static_cast<double>(windows) / static_cast<double>(state.iterations());
}
BENCHMARK(TriggerDetection)
    ->ArgNames({"inputs", "window"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({8, 100})
    ->Args({8, 1000})
    ->Unit(benchmark::kMillisecond);

// What every sample costs the recorder already: one push into the pending
// vector the window takes (its room kept from one block to the next).
void RecorderCopy(benchmark::State& state) {
    const std::vector<vantrel::Sample> samples = Trace(Inputs(8));
    std::vector<vantrel::Sample> pending;
    pending.reserve(blockSamples);
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples.size(); i += blockSamples) {
            pending.clear();
            for (std::size_t k = i; k < std::min(i + blockSamples, samples.size()); ++k) pending.push_back(samples[k]);
            benchmark::DoNotOptimize(pending.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(RecorderCopy)->Unit(benchmark::kMillisecond);

}  // namespace
