#!/usr/bin/env bash
# Builds the store fuzz harness with clang and libFuzzer and runs it for
# SECONDS seconds (default 60) on the seed corpus.
#   scripts/fuzz.sh [SECONDS] [JOBS]
# New inputs go to build-fuzz/corpus (the committed seeds in fuzz/corpus are
# only read); crashes, leaks and timeouts go to fuzz/findings, which ctest
# replays.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# clang and its fuzzing runtime are needed here only.
scripts/install-deps.sh clang libclang-rt-dev
seconds=${1:-60}
jobs=${2:-1}
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELUMO_FUZZ=ON \
  -DPELUMO_BUILD_TESTS=OFF -DPELUMO_BUILD_GUI=OFF -DPELUMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target vek_fuzz -j6
mkdir -p "$build/corpus" "$root/fuzz/findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
args=(-max_total_time="$seconds" -timeout=10 -max_len=4096 -artifact_prefix="$root/fuzz/findings/" -print_final_stats=1)
# Several processes in fork mode; a finding is saved and fuzzing goes on.
if [ "$jobs" -gt 1 ]; then
  args+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi
# libFuzzer keeps its scratch files in the current directory.
cd "$build"
exec "$build/fuzz/vek_fuzz" "${args[@]}" "$build/corpus" "$root/fuzz/corpus"
