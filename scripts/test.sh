#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# build and once in an AddressSanitizer + UndefinedBehaviorSanitizer build,
# all under a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"
root="$(pwd)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGLZ_SANITIZE=ON -DGLZ_BUILD_TOOLS=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_ctest() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --test-dir "$1" -j"$jobs" --output-on-failure --timeout 600
}
echo "== tests =="
run_ctest build
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
run_ctest build-asan
