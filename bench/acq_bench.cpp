// vantrel-acq's log on the simulated card: samples per second back to back
// to a file, and how late each sample comes on a 1 ms schedule.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

#include "acquisition/csv_writer.h"
#include "acquisition/realtime.h"
#include "acquisition/tick_clock.h"
#include "card/ports.h"
#include "card/simulated_card.h"
#include "cli/commands.h"

namespace {

using namespace std::chrono_literals;

std::string TempPath() {
    char name[] = "/tmp/vantrel-acq-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
}

// log EA2 --interval 0 --count N --output FILE. A run the simulated card
// ends with a time-out (the process descheduled for more than 10 ms between
// the start of a conversion and its status reads, on a loaded machine)
// counts its time but none of its samples, and is counted in failed_runs.
void LogBackToBackToAFile(benchmark::State& state) {
    vantrel::SimulatedCard card;
    vantrel::ScopedPortBackend use(card);
    const std::string path = TempPath();
    std::FILE* quiet = std::fopen("/dev/null", "w");
    vantrel::cli::Request request;
    request.command = vantrel::cli::Command::log;
    request.plan.inputs = {{2, 0}};
    request.plan.interval = 0ns;
    request.plan.count = static_cast<std::uint64_t>(state.range(0));
    request.outputFile = path;
    vantrel::cli::Terminal terminal;
    terminal.out = terminal.err = quiet;
    std::int64_t done = 0, failed = 0;
    for (auto _ : state) {
        vantrel::SteadyTickClock clock;
        vantrel::StopRequest stop;
        if (vantrel::cli::RunLog(request, clock, stop, terminal) == 0) ++done;
        else ++failed;
    }
    state.SetItemsProcessed(done * state.range(0));
    state.counters["failed_runs"] = static_cast<double>(failed);
    std::fclose(quiet);
    unlink(path.c_str());
}
BENCHMARK(LogBackToBackToAFile)->Arg(250'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records when each tick's first sample was taken against its deadline, as
// the schedule sets them (a late tick moves the next one to the first
// deadline still ahead), and writes the CSV as log does.
class LatenessSink final : public vantrel::SampleSink {
public:
    LatenessSink(std::chrono::nanoseconds interval, vantrel::CsvWriter& writer)
        : interval_(interval), writer_(writer) {}

    void take(const vantrel::Sample& sample) override {
        writer_.write(sample);
        const std::chrono::nanoseconds due = interval_ * static_cast<std::int64_t>(slot_);
        lateness_.push_back(sample.time - due);
        slot_ = sample.time >= due + interval_
                    ? static_cast<std::uint64_t>(sample.time / interval_) + 1
                    : slot_ + 1;
    }

    std::vector<std::chrono::nanoseconds> lateness_;

private:
    std::chrono::nanoseconds interval_;
    vantrel::CsvWriter& writer_;
    std::uint64_t slot_ = 0;
};

// log EA2 --interval 1ms --duration Ns --output FILE [--realtime]
void LatenessAtOneMillisecond(benchmark::State& state) {
    const bool realtime = state.range(1) != 0;
    vantrel::SimulatedCard card;
    vantrel::ScopedPortBackend use(card);
    const std::string path = TempPath();
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        vantrel::CsvWriter writer(fileno(file), path);
        LatenessSink sink(1ms, writer);
        vantrel::AcquisitionPlan plan;
        plan.inputs = {{2, 0}};
        plan.interval = 1ms;
        plan.duration = std::chrono::seconds{state.range(0)};
        vantrel::SteadyTickClock clock;
        vantrel::StopRequest stop;
        vantrel::Acquisition acquisition(plan, clock, stop);
        vantrel::AcquisitionSummary summary;
        {
            std::optional<vantrel::RealtimeSampling> sampling;
            if (realtime) sampling.emplace(vantrel::RealtimeSettings{}, vantrel::RealtimeLinesOn(stderr, "acq_bench"));
            if (sampling && !sampling->granted()) state.SkipWithError("temps réel refusé");
            summary = acquisition.run(sink);
            state.counters["dropped"] = sampling && sampling->dropped() ? 1 : 0;
        }
        writer.sync();
        std::fclose(file);

        std::vector<std::chrono::nanoseconds>& late = sink.lateness_;
        std::sort(late.begin(), late.end());
        const auto percentile = [&](double p) {
            const auto i = static_cast<std::size_t>(p * static_cast<double>(late.size() - 1));
            return std::chrono::duration<double, std::micro>(late[i]).count();
        };
        state.counters["p50_us"] = percentile(0.50);
        state.counters["p90_us"] = percentile(0.90);
        state.counters["p99_us"] = percentile(0.99);
        state.counters["p99.9_us"] = percentile(0.999);
        state.counters["max_us"] = percentile(1.0);
        state.counters["ticks"] = static_cast<double>(summary.ticks);
        state.counters["late"] = static_cast<double>(summary.late);
        state.counters["skipped"] = static_cast<double>(summary.skipped);
    }
    unlink(path.c_str());
}
BENCHMARK(LatenessAtOneMillisecond)
    ->ArgNames({"secondes", "tempsreel"})
    ->ArgsProduct({{10, 60}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
