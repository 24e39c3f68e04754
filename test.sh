#!/usr/bin/env bash
# Installs what is missing, builds PELUMO with AddressSanitizer and
# UndefinedBehaviorSanitizer and with warnings as errors, and runs every
# test through ctest.
#
#   ./test.sh            Debug build with the sanitizers (build-test/)
#   ./test.sh --release  optimised Release build (build-release/)
#
# A test that ctest reports as skipped fails the run: a missing tool is a
# failure here. Set PELUMO_ALLOW_SKIPS=1 to accept skips on purpose.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
if [ "${1:-}" = "--release" ]; then
  build=build-release
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELUMO_SANITIZE=OFF -DPELUMO_WERROR=ON
else
  build=build-test
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPELUMO_SANITIZE=ON -DPELUMO_WERROR=ON
fi
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log="$build/ctest.log"
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" 2>&1 | tee "$log" || status=$?
[ "$status" -eq 0 ] || exit "$status"
if grep -q "The following tests did not run" "$log" && [ "${PELUMO_ALLOW_SKIPS:-0}" != 1 ]; then
  echo "test.sh: some tests were skipped (listed above); set PELUMO_ALLOW_SKIPS=1 to accept that" >&2
  exit 1
fi
