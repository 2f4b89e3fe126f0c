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

# intercept_tls_get_addr=0: the sanitizer runtime's record of a library's
# thread-local block guesses the block's size from a header before it when the
# block starts 16 bytes into a page; a small heap block does so now and then,
# the guess reads the allocator's own header, and the leak checker's tracer
# then scans a nonsense range and crashes at exit ("Tracer caught signal 11").
# Unrecorded, such a block is a heap block like any other, reached through the
# thread's own table and scanned as such.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# -noreset: the X server must not reset whenever its last client leaves;
# test processes come and go all the time, and one connecting during a reset
# could not open its window.
# The end-to-end drives take one slot of the resource "game" per game
# process they start (tests/game/tests.cmake): at most one game process per
# core (at least three, the most one drive starts) runs at once.
run_ctest() {
  local slots=$((jobs < 3 ? 3 : jobs))
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"game": [{"id": "0", "slots": %d}]}]}\n' "$slots" \
    >"$root/$1/game_slots.json"
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ctest --test-dir "$1" -j"$jobs" --output-on-failure --timeout 600 --resource-spec-file "$root/$1/game_slots.json"
}
echo "== tests =="
run_ctest build

# Fuzzing: every content loader's libFuzzer harness (tools/fuzz/fuzz_*.cpp),
# built with clang and the sanitizers, runs for a short bounded time seeded
# with the committed corpus; only where clang++ can link libFuzzer.
fuzz_seconds="${GLZ_FUZZ_SECONDS:-6}"
fuzz_probe="$(mktemp -d)"
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
  >"$fuzz_probe/probe.cpp"
fuzz_ok=0
if command -v clang++ >/dev/null 2>&1 &&
  clang++ -fsanitize=fuzzer "$fuzz_probe/probe.cpp" -o "$fuzz_probe/probe" >/dev/null 2>&1; then
  fuzz_ok=1
fi
rm -rf "$fuzz_probe"
if [ "$fuzz_ok" = 1 ]; then
  echo "== fuzzing (${fuzz_seconds}s per harness) =="
  # Coverage instrumentation for every library, so the fuzzer sees inside
  # the loaders; only the harnesses link the fuzzer's own main.
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DGLZ_FUZZ=ON -DGLZ_SANITIZE=ON \
    -DGLZ_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
  harnesses=()
  for src in tools/fuzz/fuzz_*.cpp; do
    harnesses+=("$(basename "$src" .cpp)")
  done
  cmake --build build-fuzz -j"$jobs" --target "${harnesses[@]}"
  mkdir -p build-fuzz/artifacts build-fuzz/logs
  printf 'pcm.!default { type null }\n' >build-fuzz/asound-null.conf
  export ALSA_CONFIG_PATH="$root/build-fuzz/asound-null.conf"
  export ALSOFT_DRIVERS=null
  # The platform library reads ~/.allegro5rc: OpenAL's silent output, never a
  # sound server.
  mkdir -p build-fuzz/home
  printf '[audio]\ndriver = openal\n' >build-fuzz/home/.allegro5rc
  export fuzz_home="$root/build-fuzz/home"
  run_harness() {
    local name="$1" loader="${1#fuzz_}" seeds=()
    mkdir -p "build-fuzz/corpus/$loader"
    [ -d "tools/fuzz/corpus/$loader" ] && seeds=("tools/fuzz/corpus/$loader")
    if HOME="$fuzz_home" "build-fuzz/tools/$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/artifacts/$name-" "build-fuzz/corpus/$loader" "${seeds[@]}" \
      >"build-fuzz/logs/$name.log" 2>&1; then
      echo "$name: $(grep -o 'Done [0-9]* runs' "build-fuzz/logs/$name.log" | tail -1)"
    else
      echo "$name: FAILED (input kept under build-fuzz/artifacts/)"
      grep -E 'ERROR|SUMMARY|#[0-9]+ ' "build-fuzz/logs/$name.log" | head -20
      return 1
    fi
  }
  export -f run_harness
  export fuzz_seconds
  printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'run_harness {}'
else
  echo "== fuzzing skipped: clang++ with libFuzzer not found =="
fi

# The sanitizer run comes last, so the closing summary is ctest's. The
# software renderer draws on the calling thread: a sanitized test process
# with a dozen renderer threads of its own, beside the suite's -j, only
# starves its neighbours.
export LP_NUM_THREADS=0
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
run_ctest build-asan
