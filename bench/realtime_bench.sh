#!/usr/bin/env bash
# The ticks at 1 ms with and without --realtime, beside two busy loops
# (yes > /dev/null) pinned to the same two cores as the run, side by side:
# the log (EA2, 60 s), the waveform (a sine on SA1, 60 s) and the recorder
# (EA0 to EA7, 10 s, offscreen). Each pair of lines is one run without the
# real-time mode, then one with it. The busy loops stop with the script.
#   bench/realtime_bench.sh [BUILD_DIR] [CORES]      (build/dev, 2,3)
# The real-time runs need CAP_SYS_NICE or RLIMIT_RTPRIO 11 (see
# docs/performance.md); without it they end with "temps réel refusé".
set -euo pipefail
build=${1:-build/dev}
cores=${2:-2,3}
busy=()
stop_busy() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_busy EXIT
for _ in 1 2; do
  taskset -c "$cores" yes >/dev/null &
  busy+=($!)
done
export QT_QPA_PLATFORM=offscreen
run() { taskset -c "$cores" "$@" --benchmark_counters_tabular=true; }
run "$build/bench/acq_bench" --benchmark_filter='LatenessAtOneMillisecond/secondes:60/'
run "$build/bench/wave_bench" --benchmark_filter='SineEveryMillisecond'
run "$build/bench/scope_bench" --benchmark_filter='EightInputsEveryMillisecond'
