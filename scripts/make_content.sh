#!/bin/sh
# Builds the content generator and rewrites the data/ tree with it.
# Usage: scripts/make_content.sh [build directory]
# The contact sheet for reviewing the art goes to <build directory>/contact_sheet.png.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target glz_content glz_record_demos -j4
cd "$root"
# Start from an empty tree so that nothing stale survives.
rm -rf data/*
"$build/tools/glz_content" data "$build/contact_sheet.png"
# The title's demo replays are recorded from the new content: a character's or
# level's checksum is in every replay header.
"$build/tools/glz_record_demos" --root "$root" --out data/demos >/dev/null
