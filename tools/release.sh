#!/usr/bin/env bash
# Builds every binary of a release from scratch: the engine for Linux
# x86-64 and Windows x86-64 at each instruction-set level and for Linux
# ARM64, each static and stripped, named brantoxel-<version>-<system>[-<level>]
# (the family's plainest level has no suffix), with SHA256SUMS and a README.txt
# that says which file to pick.
#   tools/release.sh [OUT [BUILD]]     (default: release/ and build-release/)
# OUT and BUILD are emptied first. The version is the engine's own (the date
# of the last commit, as the engine prints it: DDMMYY) and the commit, with
# "-modified" when the tree differs from it; SOURCE_DATE_EPOCH and
# RELEASE_VERSION set them outside a git checkout. The same tree gives the
# same bytes in any build directory (tools/release_check.sh checks it).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$src/release}")
build=$(realpath -m "${2:-$src/build-release}")
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

in_git() { git -C "$src" rev-parse --git-dir >/dev/null 2>&1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  in_git || { echo "release: not a git checkout: set SOURCE_DATE_EPOCH (and RELEASE_VERSION)" >&2; exit 1; }
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
fi
if [ -z "${RELEASE_VERSION:-}" ]; then
  RELEASE_VERSION=$(date -u -d "@$SOURCE_DATE_EPOCH" +%d%m%y)
  if in_git; then
    RELEASE_VERSION+=-$(git -C "$src" rev-parse --short=7 HEAD)
    [ -z "$(git -C "$src" status --porcelain)" ] || RELEASE_VERSION+=-modified
  fi
fi
version=$RELEASE_VERSION

rm -rf "$out" "$build"
mkdir -p "$out" "$build"

# engine SYSTEM TOOLCHAIN LEVEL: one release binary. TOOLCHAIN names a file
# of cmake/toolchains/, or "native" for this machine's compiler.
engine() {
  local system=$1 toolchain=$2 level=$3 name dir ext="" cmake_toolchain=()
  name=brantoxel-$version-$system
  case "$level" in x86-64 | arm64) ;; *) name+=-$level ;; esac
  [ "$toolchain" = native ] || cmake_toolchain=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchains/$toolchain.cmake")
  [[ "$system" = windows-* ]] && ext=.exe
  dir=$build/$system-$level
  echo "release: $name$ext" >&2
  cmake -S "$src" -B "$dir" "${cmake_toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DBRANTOXEL_ARCH="$level" \
    -DBRANTOXEL_RELEASE=ON -DBRANTOXEL_SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" \
    -DBRANTOXEL_TESTS=OFF -DBRANTOXEL_BENCHMARKS=OFF >"$dir.log" 2>&1 || { cat "$dir.log" >&2; exit 1; }
  cmake --build "$dir" -j "$jobs" --target brantoxel >>"$dir.log" 2>&1 || { cat "$dir.log" >&2; exit 1; }
  cp "$dir/brantoxel$ext" "$out/$name$ext"
}

# made_by TARGET FILE NAME: a download that another make target builds (in
# its own build directory), copied in as brantoxel-<version>-NAME: the line
# of a package that is no engine build of CMake's, such as a WebAssembly one.
made_by() {
  echo "release: brantoxel-$version-$3" >&2
  make -C "$src" "$1" JOBS="$jobs" >"$build/$1.log" 2>&1 || { cat "$build/$1.log" >&2; exit 1; }
  cp "$src/$2" "$out/brantoxel-$version-$3"
}

# What a release holds, one line a download.
for level in x86-64 sse41-popcnt avx2 avx512 vnni; do
  engine linux-x86-64 native $level
  engine windows-x86-64 windows-x86_64 $level
done
engine linux-arm64 linux-aarch64 arm64

signature=$(sed -n 's/^Bench: \([0-9][0-9]*\)$/\1/p' "$src/README.md" | head -n 1)
sed -e "s/@VERSION@/$version/g" -e "s/@SIGNATURE@/$signature/g" "$src/tools/release_readme.txt" >"$out/README.txt"
cp "$src/LICENSE" "$out/LICENSE.txt"
(cd "$out" && LC_ALL=C sha256sum -- $(LC_ALL=C ls | grep -v '^SHA256SUMS$') >SHA256SUMS)
echo "release: $(ls "$out" | wc -l) files in $out" >&2
