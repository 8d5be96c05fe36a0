#!/usr/bin/env bash
# Runs the default benchmark and compares its node count with the signature
# written in README.md ("Bench: <nodes>"). A change meant to alter search or
# evaluation behaviour updates that line in the same commit.
#   bench_check.sh [BINARY [README [EMULATOR WORDS...]]]
# A cross-built binary runs under the emulator the words name.
set -euo pipefail
binary=${1:-build/brantoxel}
readme=${2:-README.md}
shift $(($# < 2 ? $# : 2))
expected=$(sed -n 's/.*Bench: \([0-9][0-9]*\).*/\1/p' "$readme" | head -n 1)
if [ -z "$expected" ]; then
  echo "bench_check: no 'Bench: <nodes>' line in $readme" >&2
  exit 1
fi
actual=$("$@" "$binary" bench 2>&1 >/dev/null | sed -n 's/^Nodes searched  : \([0-9]*\)$/\1/p')
if [ "$actual" != "$expected" ]; then
  echo "bench_check: bench gives $actual nodes, README.md says $expected." >&2
  echo "bench_check: if the behaviour change is intended, write 'Bench: $actual' into README.md." >&2
  exit 1
fi
echo "bench_check: Bench: $actual matches README.md"
