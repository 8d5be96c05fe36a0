#!/usr/bin/env bash
# tools/generation on a generation small enough for seconds: data, a training
# run started from the built-in network, the export of the mean of its
# snapshots (matches skipped), and that starting it again continues instead
# of redoing a step, while other settings for the same directory are
# refused.
set -euo pipefail
src=$(cd "${1:?usage: generation_test.sh SOURCE_DIR BUILD_DIR}" && pwd)
build=$(cd "${2:?usage: generation_test.sh SOURCE_DIR BUILD_DIR}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

net=$(ls "$src"/nets/nn-*.nnue)
generation() {
  "$src/tools/generation" --dir "$tmp/g" --build "$build" --positions "${1:-300}" --threads 2 \
    --datagen-args="--nodes 300 --opening-nodes 300 --quiet" --init "$net" --epochs 2 --average 2 --snapshots 2 \
    --train-args="--batch 64" --games 0
}

generation >"$tmp/first.log" 2>&1 || { cat "$tmp/first.log"; fail "the first run failed"; }
network=$(cat "$tmp/g/network.txt")
[ -f "$network" ] || fail "network.txt names no file: $network"
# Each epoch's snapshot halfway through and its end: 0, 1, 1 and 2 epochs done.
grep -q "mean of epochs 0+1+1+2" "$network" || fail "the export is not the mean of the last two epochs' snapshots"
grep -q "init=$net" "$tmp/g/run/epoch-002.bin" || fail "the run did not start from $net"

# The engine plays with it.
reply=$(printf 'setoption name EvalFile value %s\nisready\ngo depth 3\nquit\n' "$network" | "$build/brantoxel")
grep -q '^bestmove ' <<<"$reply" || fail "the engine did not play with the network: $reply"
grep -q 'ERROR' <<<"$reply" && fail "the engine refused the network: $reply"

# Again: nothing is trained or exported anew.
before=$(stat -c %Y "$tmp/g/run/epoch-002.bin")
generation >"$tmp/second.log" 2>&1 || { cat "$tmp/second.log"; fail "the second run failed"; }
grep -q 'brantoxel-train' "$tmp/second.log" && fail "the second run trained again"
[ "$(stat -c %Y "$tmp/g/run/epoch-002.bin")" = "$before" ] || fail "the second run rewrote the checkpoints"
[ "$(cat "$tmp/g/network.txt")" = "$network" ] || fail "the second run exported another network"

# Another target for the same directory is refused.
if generation 400 >"$tmp/third.log" 2>&1; then fail "other settings were accepted"; fi
grep -q 'other settings' "$tmp/third.log" || fail "the refusal does not say why: $(cat "$tmp/third.log")"
echo "generation: data, training from $net, export, continued and refused as it should"
