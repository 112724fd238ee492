// What the card's calibration costs: one reading on the simulated card
// (conversion and volts) with the nominal scale and with a calibration, the
// volts alone either way, and vantrel-acq's log back to back to a file with
// every range calibrated.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "card/calibration.h"
#include "card/converter.h"
#include "card/ports.h"
#include "card/scale.h"
#include "card/simulated_card.h"
#include "cli/commands.h"

namespace {

using namespace std::chrono_literals;

// Gives every range of every input the same line, so a lookup finds a calibration whichever input
// and range a benchmark reads.
std::shared_ptr<vantrel::Calibration> EveryRange() {
    auto calibration = std::make_shared<vantrel::Calibration>();
    for (auto& ranges : calibration->inputs)
        for (auto& line : ranges) line = vantrel::CodeLine{1.0027, -3.4};
    return calibration;
}

// The card is declared before the ScopedPortBackend that refers to it, so it is destroyed after
// it. AcquireInput takes no card argument and reaches this one through that backend.
void ReadingNominal(benchmark::State& state) {
    vantrel::SimulatedCard card;
    vantrel::ScopedPortBackend use(card);
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::RangeVolts(vantrel::AcquireInput(2, 0), 0));
}
BENCHMARK(ReadingNominal);

void ReadingCalibrated(benchmark::State& state) {
    vantrel::SimulatedCard card;
    vantrel::ScopedPortBackend use(card);
    // Built before the loop, so its allocation stays out of the measured time.
    const auto calibration = EveryRange();
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::CalibratedVolts(calibration.get(), vantrel::AcquireInput(2, 0), 2, 0));
}
BENCHMARK(ReadingCalibrated);

void VoltsNominal(benchmark::State& state) {
    std::uint16_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::RangeVolts(n, 0));
        // Steps through the codes so that the input changes on each pass. The mask brings n back
        // to 0 after topCode, which holds only while topCode is one less than a power of two.
        n = (n + 1) & vantrel::topCode;
    }
}
BENCHMARK(VoltsNominal);

void VoltsCalibrated(benchmark::State& state) {
    const auto calibration = EveryRange();
    std::uint16_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::CalibratedVolts(calibration.get(), n, 2, 0));
        n = (n + 1) & vantrel::topCode;
    }
}
BENCHMARK(VoltsCalibrated);

// log EA2 --interval 0 --count N --output FILE, every range calibrated.
void LogCalibratedToAFile(benchmark::State& state) {
    vantrel::SimulatedCard card;
    vantrel::ScopedPortBackend use(card);
    char name[] = "/tmp/vantrel-calibration-bench-XXXXXX";
    // mkstemp replaces the X's in name itself, hence a writable array. The descriptor is closed at
    // once because RunLog is given the file by its path.
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::FILE* quiet = std::fopen("/dev/null", "w");
    vantrel::cli::Request request;
    request.command = vantrel::cli::Command::log;
    request.plan.inputs = {{2, 0}};
    request.plan.interval = 0ns;
    request.plan.count = static_cast<std::uint64_t>(state.range(0));
    request.outputFile = name;
    vantrel::cli::Terminal terminal;
    terminal.out = terminal.err = quiet;
    // Apart from the file name, the only setting that differs from LogBackToBackToAFile, so the
    // two rates can be compared.
    terminal.calibration = EveryRange();
    std::int64_t done = 0, failed = 0;
    for (auto _ : state) {
        vantrel::SteadyTickClock clock;
        vantrel::StopRequest stop;
        if (vantrel::cli::RunLog(request, clock, stop, terminal) == 0) ++done;
        else ++failed;
    }
    // Failed runs add time but no samples: 3 successes out of 4 runs of 250,000 count 750,000
    // items over the time of all four.
    state.SetItemsProcessed(done * state.range(0));
    state.counters["failed_runs"] = static_cast<double>(failed);
    std::fclose(quiet);
    unlink(name);
}
BENCHMARK(LogCalibratedToAFile)->Arg(250'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
