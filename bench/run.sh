#!/usr/bin/env bash
# Builds the benchmarks in Release and prints one table: each figure, its
# floors and their ratios (medians of several repetitions, run in random
# order so that a figure and its floors meet the same load of the machine).
#
#   bench/run.sh [--tiny] [Google Benchmark options, e.g. --benchmark_filter=walk]
#
# PELUMO_BENCH_TARGETS="bench_qt bench_store_walk" runs only those programs
# (all of them by default); PELUMO_BENCH_REPETITIONS sets the repetitions
# (5 by default, 1 with --tiny).
#
# The collections are written once into build-bench/bench-data (each in one
# pass, a few seconds for all of them) and reused afterwards. Raw results
# are kept as JSON in build-bench/bench-results.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELUMO_BENCH_BUILD:-$src/build-bench}"
# Two jobs at most: the machine has two real cores, whatever nproc says.
jobs="$(nproc)"; [ "$jobs" -gt 2 ] && jobs=2

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELUMO_SANITIZE=OFF -DPELUMO_WERROR=ON -DPELUMO_BUILD_BENCH=ON >/dev/null
targets=()
for t in ${PELUMO_BENCH_TARGETS:-bench_store_walk bench_qt bench_ui bench_cli bench_a11y bench_pick bench_sync}; do
  # Present only when the program's window code is there to measure.
  if [ -d "$build/bench/CMakeFiles/$t.dir" ]; then targets+=("$t"); fi
done
log="$build/bench-build.log"
if ! cmake --build "$build" -j"$jobs" --target "${targets[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

tiny=()
args=()
for a in "$@"; do
  # A quick check: one short run of each benchmark.
  if [ "$a" = "--tiny" ]; then tiny=(--tiny --benchmark_min_time=0.01); else args+=("$a"); fi
done
reps="${PELUMO_BENCH_REPETITIONS:-5}"
[ ${#tiny[@]} -gt 0 ] && reps=1

results="$build/bench-results"
mkdir -p "$results" "$build/bench-data"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
files=()
for t in "${targets[@]}"; do
  out="$results/$t.json"
  echo "running $t ..." >&2
  "$build/bench/$t" "${tiny[@]}" --data_dir="$build/bench-data" \
    --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out_format=json --benchmark_out="$out" \
    ${args[@]+"${args[@]}"} >/dev/null
  files+=("$out")
done
python3 "$src/bench/format.py" ${tiny[@]+--tiny} "${files[@]}"
