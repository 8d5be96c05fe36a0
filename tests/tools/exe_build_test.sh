#!/usr/bin/env bash
# `make -j EXE=<path> [CXX=...] [EVALFILE=...]`, as OpenBench builds each
# version, without the minutes a full build takes: what make would run (the
# engine alone, in a build directory of its own per EXE, with the compilers
# and network asked for, then copied to EXE), and that the configuration it
# runs builds the EVALFILE network in.
set -euo pipefail
src=$(cd "${1:?usage: exe_build_test.sh SOURCE_DIR}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Nothing of a calling make (its flags, its variables) reaches the one here.
unset CXX CC EVALFILE EXE EXE_BUILD JOBS CMAKE_FLAGS MAKEFLAGS MAKEOVERRIDES MFLAGS MAKELEVEL
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A network file of its own bytes: the built-in name follows from them.
net="$tmp/other.nnue"
cat "$src"/nets/nn-*.nnue >"$net"
printf 'other' >>"$net"
name="nn-$(sha256sum "$net" | cut -c1-12).nnue"

# The commands make would run, with continued lines joined.
dry_run() { (cd "$src" && make -n "$@" | sed -e ':a' -e '/\\$/N; s/\\\n[[:space:]]*/ /; ta'); }

commands=$(dry_run -j EXE="$tmp/out/brantoxel" EXE_BUILD="$tmp/build" EVALFILE="$net" CXX=g++ CC=gcc JOBS=3)
configure=$(grep '^cmake -S ' <<<"$commands") || fail "no configure step in: $commands"
for flag in "-B $tmp/build " -DCMAKE_BUILD_TYPE=Release -DBRANTOXEL_TESTS=OFF "-DBRANTOXEL_NETWORK_FILE=$net " \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc; do
  grep -qF -- "$flag" <<<"$configure " || fail "configure lacks $flag: $configure"
done
grep -qxF "cmake --build $tmp/build -j 3 --target brantoxel" <<<"$commands" || fail "no engine build in: $commands"
[ "$(tail -n 1 <<<"$commands")" = "cp $tmp/build/brantoxel $tmp/out/brantoxel" ] || fail "EXE is not written last: $commands"

# Without CXX or EVALFILE: the default compiler and nets/; two paths, two
# build directories.
a=$(dry_run EXE=a/brantoxel | grep '^cmake -S ')
b=$(dry_run EXE=b/brantoxel | grep '^cmake -S ')
grep -q 'CMAKE_CXX_COMPILER' <<<"$a" && fail "a compiler without CXX: $a"
grep -qE -- '-DBRANTOXEL_NETWORK_FILE= ' <<<"$a " || fail "a network without EVALFILE: $a"
[ "$(sed 's/.* -B \([^ ]*\) .*/\1/' <<<"$a")" != "$(sed 's/.* -B \([^ ]*\) .*/\1/' <<<"$b")" ] ||
  fail "one build directory for two EXE paths: $a"
# A relative EVALFILE names the file from where make runs.
grep -qF -- "-DBRANTOXEL_NETWORK_FILE=$src/nets/x.nnue" <<<"$(dry_run EXE=a EVALFILE=nets/x.nnue)" ||
  fail "relative EVALFILE not made absolute"

# The configuration step itself, as make runs it.
(cd "$src" && eval "$configure") >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; fail "configure failed"; }
grep -qF "\"$name\"" "$tmp/build/generated/eval/nnue/network_name.h" ||
  fail "the built-in network is not $name: $(cat "$tmp/build/generated/eval/nnue/network_name.h")"
echo "exe_build_test: ok"
