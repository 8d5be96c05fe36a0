#!/usr/bin/env bash
# Checks a release as a user would meet it, and that it can be made again:
# builds it twice from this tree (tools/release.sh, the second time in a
# build directory elsewhere), requires the two to be the same bytes, then
# runs every binary this machine can run (Linux x86-64 natively, Windows
# under Wine, ARM64 under qemu) and requires the README's bench signature
# of each. A level this processor lacks is skipped, with the engine's own
# line saying what is missing: RELEASE_X86_64_RUNNER="qemu-x86_64 -cpu Nehalem"
# runs the Linux x86-64 binaries on an emulated processor without AVX, say.
#   tools/release_check.sh [OUT]       (default: release/, as make release)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$src/release}")
again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT

"$src/tools/release.sh" "$out" "$src/build-release"
"$src/tools/release.sh" "$again/release" "$again/build"
if ! diff -r "$out" "$again/release" >&2; then
  echo "release_check: FAIL: a second build of the same tree gave other bytes" >&2
  exit 1
fi
echo "release_check: two builds, in $src/build-release and $again/build, are the same bytes" >&2

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEDEBUG=-all WINEPREFIX=$src/build-release/wine
runner() {
  case "$1" in
    *-windows-*) echo "$wine" ;;
    *-linux-arm64) echo qemu-aarch64 ;;
    *) echo "${RELEASE_X86_64_RUNNER:-}" ;;
  esac
}

failed=0
checked=0
skipped=0
for file in "$out"/brantoxel-*; do
  name=$(basename "$file")
  read -r -a words <<<"$(runner "$name")"
  if [ ${#words[@]} -gt 0 ] && ! command -v "${words[0]}" >/dev/null; then
    echo "release_check: skipped $name: no ${words[0]} here" >&2
    skipped=$((skipped + 1))
    continue
  fi
  # A binary above this processor's level ends at once with one line.
  status=0
  start=$(echo quit | "${words[@]}" "$file" 2>&1 >/dev/null) || status=$?
  if [ $status -ne 0 ] && [[ "$start" == *"this processor lacks"* ]]; then
    echo "release_check: skipped $name: $start" >&2
    skipped=$((skipped + 1))
    continue
  fi
  if "$src/tools/bench_check.sh" "$file" "$src/README.md" "${words[@]}" >/dev/null; then
    echo "release_check: $name: bench signature as the README's" >&2
    checked=$((checked + 1))
  else
    echo "release_check: FAIL: $name" >&2
    failed=$((failed + 1))
  fi
done
echo "release_check: $checked passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ] && [ $checked -gt 0 ]
