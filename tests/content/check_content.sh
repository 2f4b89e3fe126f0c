#!/usr/bin/env bash
# Runs the content generator into a scratch directory and compares the result
# with the committed data/ tree, file by file (recorded demos excepted).
set -u
generator="$1"; data="$2"
out="$(mktemp -d /tmp/glzcontent.XXXXXX)"
trap 'rm -rf "$out"' EXIT
if ! "$generator" "$out/data" "" >"$out/log" 2>&1; then
  cat "$out/log"; echo "the generator failed"; exit 1
fi
if ! diff -r -q -x demos "$out/data" "$data"; then
  echo "data/ differs from the generator's output: run scripts/make_content.sh"; exit 1
fi
echo "data/ matches the generator"
