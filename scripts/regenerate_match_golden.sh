#!/usr/bin/env bash
# Rewrites the golden state-hash sequence of the fixed 16-player match of
# "Great Valley" (tests/game/golden/match_valley16.txt). Run it only after a
# deliberate change of the simulation, and say so in the commit.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j4 --target glz_match_runner game_test_match_tick
# The runner's defaults are the golden match; the test checks that they agree.
build/tools/glz_match_runner | grep -E '^(setup|step) ' >tests/game/golden/match_valley16.txt
build/tests/game_test_match_tick --gtest_filter='*Golden*'
