#!/usr/bin/env bash
# Runs the content generator into a scratch directory and compares the result
# with the committed data/ tree, file by file; then records the demo replays
# again from that tree and compares them with data/demos.
set -u
generator="$1"; data="$2"; recorder="${3:-}"
out="$(mktemp -d /tmp/glzcontent.XXXXXX)"
trap 'rm -rf "$out"' EXIT
if ! "$generator" "$out/data" "" >"$out/log" 2>&1; then
  cat "$out/log"; echo "the generator failed"; exit 1
fi
if ! diff -r -q -x demos "$out/data" "$data"; then
  echo "data/ differs from the generator's output: run scripts/make_content.sh"; exit 1
fi
echo "data/ matches the generator"
if [ -n "$recorder" ]; then
  if ! "$recorder" --root "$(cd "$data/.." && pwd)" --out "$out/demos" >"$out/log" 2>&1; then
    tail -20 "$out/log"; echo "the demo recorder failed"; exit 1
  fi
  if ! diff -r -q "$out/demos" "$data/demos"; then
    echo "data/demos differs from a new recording: run scripts/make_content.sh"; exit 1
  fi
  echo "data/demos matches a new recording"
fi
