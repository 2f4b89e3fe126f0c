#!/bin/sh
# Builds the content generator and rewrites the data/ tree with it.
# Usage: scripts/make_content.sh [build directory]
# The contact sheet for reviewing the art goes to <build directory>/contact_sheet.png.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target glz_content -j4
cd "$root"
# Start from an empty tree so that nothing stale survives; demo replays are
# recorded, not generated, and stay.
for entry in data/*; do
    [ -e "$entry" ] || continue
    [ "$entry" = "data/demos" ] && continue
    rm -rf "$entry"
done
"$build/tools/glz_content" data "$build/contact_sheet.png"
