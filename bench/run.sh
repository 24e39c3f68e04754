#!/usr/bin/env bash
# Builds the benchmarks in Release and prints one table: each figure, its
# baseline and their ratio (medians of several repetitions, run in random
# order so that a figure and its baseline meet the same load of the machine).
#
#   bench/run.sh [--tiny] [Google Benchmark options, e.g. --benchmark_filter=walk]
#
# The large collections are written once into build-bench/bench-data (a few
# minutes: every word is added through the store, which walks its group to
# the end each time) and reused afterwards. Raw results are kept as JSON in
# build-bench/bench-results.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELUMO_BENCH_BUILD:-$src/build-bench}"
jobs="$(nproc)"; [ "$jobs" -gt 6 ] && jobs=6

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELUMO_SANITIZE=OFF -DPELUMO_BUILD_BENCH=ON >/dev/null
targets=(bench_store_walk bench_cli)
for t in bench_ui bench_qt bench_a11y; do
  # Present only when the program's window code is there to measure.
  if [ -d "$build/bench/CMakeFiles/$t.dir" ]; then targets+=("$t"); fi
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}" >/dev/null

tiny=()
args=()
for a in "$@"; do
  if [ "$a" = "--tiny" ]; then tiny=(--tiny); else args+=("$a"); fi
done
reps=5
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
python3 "$src/bench/format.py" "${files[@]}"
