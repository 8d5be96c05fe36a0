#!/usr/bin/env bash
# What the build and the tests need from the system, installed when missing:
#   tools/install_deps.sh build   make, CMake, g++ and GoogleTest (the build configures the tests too)
#   tools/install_deps.sh wasm    that, plus Debian's emscripten (make wasm)
#   tools/install_deps.sh test    that, plus emscripten, Chromium (the browser tests), Debian's Python 3 with NumPy (the trainer's export test),
#                                 libarchive (the PGN import of compressed files), clang with its
#                                 sanitizer and libFuzzer runtimes (the fuzz targets), and the cross
#                                 compilers for Windows and ARM64 with Wine and qemu to run them
#   tools/install_deps.sh release what make release and its check need: the build's tools (not
#                                 GoogleTest), the cross compilers, Wine and qemu
# `make build`, `make run` and `make test` run it first; .ci/run runs it before
# make exists. Nothing missing: it prints nothing. Missing packages are
# installed with apt-get, as root or through sudo; where that cannot be done
# (no apt-get, no sudo, no terminal for sudo's password, a failed install) it
# stops with the command to run.
set -euo pipefail

what=${1:-test}
case "$what" in
  build | wasm | test | release) ;;
  *)
    echo "usage: tools/install_deps.sh build|wasm|test|release" >&2
    exit 2
    ;;
esac

have_gtest() {
  local dir
  for dir in /usr/lib/*/cmake/GTest /usr/lib/cmake/GTest /usr/local/lib/cmake/GTest /usr/local/lib/*/cmake/GTest; do
    [ -e "$dir" ] && return 0
  done
  return 1
}

# The fuzz targets link libFuzzer's driver with both sanitizers; Debian ships
# those runtimes apart from clang itself.
fuzzer_links() {
  local out
  out=$(mktemp)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$out" 2>/dev/null
  local status=$?
  rm -f "$out"
  return $status
}

clang_runtime_package() {
  local version
  version=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  echo "libclang-rt-$version-dev"
}

missing() {
  local need=()
  command -v make >/dev/null || need+=(make)
  command -v cmake >/dev/null || need+=(cmake)
  command -v g++ >/dev/null || need+=(g++)
  [ "$what" = release ] || have_gtest || need+=(libgtest-dev)
  if [ "$what" = wasm ] || [ "$what" = test ]; then
    # The WebAssembly build: emscripten, which brings its clang and Node.js,
    # and the GoogleTest sources its tests (and the cross builds') build.
    command -v em++ >/dev/null || need+=(emscripten)
    [ -e /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  fi
  if [ "$what" = test ] || [ "$what" = release ]; then
    # The cross builds and their emulators: Windows x86-64 (MinGW-w64, run
    # under Wine), ARM64 Linux (run under qemu, whose x86-64 emulator also
    # runs the emulated-processor test).
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
    [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
    command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
    { command -v qemu-aarch64 && command -v qemu-x86_64; } >/dev/null || need+=(qemu-user)
  fi
  if [ "$what" = test ]; then
    # The export test runs under Debian's own Python, where apt puts NumPy.
    [ -x /usr/bin/python3 ] || need+=(python3)
    /usr/bin/python3 -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
    # The data generator's PGN import reads compressed files and archives
    # through libarchive; without it the build reads plain .pgn files only,
    # and the import tests of the other forms fail.
    [ -e /usr/include/archive.h ] || need+=(libarchive-dev)
    # The browser tests drive Debian's Chromium from Node.js.
    command -v chromium >/dev/null || need+=(chromium)
    command -v npm >/dev/null || need+=(npm)
    if ! command -v clang++ >/dev/null; then
      need+=(clang)
    elif ! fuzzer_links; then
      need+=("$(clang_runtime_package)")
    fi
  fi
  echo "${need[@]}"
}

stop_with() {
  echo "install_deps: missing $1" >&2
  echo "install_deps: run   $2" >&2
  exit 1
}

need=$(missing)
[ -z "$need" ] && exit 0

if ! command -v apt-get >/dev/null; then
  echo "install_deps: missing (Debian package names) $need" >&2
  echo "install_deps: install them with the system's package manager, then run make again" >&2
  exit 1
fi

command="apt-get install -y --no-install-recommends"
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
  run=(sudo)
else
  stop_with "$need" "sudo apt-get update && sudo $command $need"
fi

# The packages found missing first may bring what the second look needs
# (clang before its runtime), so the look is taken again after installing.
for round in 1 2; do
  echo "install_deps: installing $need" >&2
  # shellcheck disable=SC2086 # one word per package
  if ! "${run[@]}" apt-get update -q >&2 || ! "${run[@]}" $command $need >&2; then
    stop_with "$need" "${run[*]:+${run[*]} }apt-get update && ${run[*]:+${run[*]} }$command $need"
  fi
  need=$(missing)
  [ -z "$need" ] && exit 0
done
echo "install_deps: still missing after installing: $need" >&2
exit 1
