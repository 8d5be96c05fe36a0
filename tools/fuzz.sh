#!/usr/bin/env bash
# Runs fuzz targets of build-fuzz/ (make fuzz-build) for a time each:
#   tools/fuzz.sh <seconds> [target...] [-- libFuzzer options...]
# Without targets it runs all of them; FUZZ_PARALLEL (default 1) of them at a
# time. Each target's working corpus build-fuzz/corpus/<target> grows from
# the seeds in tests/fuzz/corpus/<target>, which stay untouched, and its log
# goes to build-fuzz/logs/<target>.log. A finding is written to
# build-fuzz/findings/ and makes the script fail.
#   tools/fuzz.sh 3600 fen -- -runs=10000000   stops at whichever comes first
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: tools/fuzz.sh <seconds> [target...] [-- libFuzzer options...]}
shift
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
[ $# -gt 0 ] && shift
[ ${#targets[@]} -gt 0 ] || targets=(fen network tablebase command_loop pgn)
parallel=${FUZZ_PARALLEL:-1}
mkdir -p build-fuzz/corpus build-fuzz/findings build-fuzz/logs

run() {
    local target=$1 binary=build-fuzz/tests/fuzz/fuzz_$1 log=build-fuzz/logs/$1.log
    shift
    local extra=()
    # Every command-loop input touches thousands of coverage features; the
    # entropic schedule's bookkeeping for them would take a third of the time.
    # A dozen lines make an input; longer ones only repeat what they hold at
    # a higher cost (the end-to-end tests send the huge lines).
    [ "$target" = command_loop ] && extra+=(-entropic=0 -max_len=512)
    # The tablebase seeds are whole table files.
    [ "$target" = tablebase ] && extra+=(-max_len=65536)
    if [ ! -x "$binary" ]; then
        echo "$target: $binary not built (make fuzz-build)"
        return 1
    fi
    mkdir -p "build-fuzz/corpus/$target"
    "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
        "${extra[@]}" "$@" "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" > "$log" 2>&1
    local status=$?
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ $status -eq 0 ]; then
        echo "$target: ${runs:-?} executions, no finding"
    else
        echo "$target: FAILED (status $status); the end of $log:"
        tail -n 40 "$log"
    fi
    return $status
}

failed=0
for ((i = 0; i < ${#targets[@]}; i += parallel)); do
    pids=()
    for t in "${targets[@]:i:parallel}"; do
        run "$t" "$@" &
        pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
done
exit $failed
