# Common tasks. Builds go to build/ (Release), build-portable/ (Release for
# any x86-64), build-sanitize/ (address and undefined-behaviour sanitizers),
# build-tsan/ (ThreadSanitizer), build-fuzz/ (the libFuzzer targets, with
# clang), build-windows/ (Windows x86-64, cross-built), build-arm64/
# (ARM64 Linux, cross-built), build-wasm/ (WebAssembly, for Node.js and the
# browser: see web/README.md) and build-release/ (the release's binaries,
# which go to release/); all use CMake underneath.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# The instruction-set level (cmake/arch.cmake): native, the highest level
# this machine runs, by default; x86-64 for a binary that runs on any x86-64;
# or one of sse41-popcnt, avx2, avx512, vnni.
ARCH ?= native

.PHONY: bench-check all build exe portable pgo run test test-release test-portable test-sanitize sanitize tsan test-tsan fuzz-build fuzz test-fuzz clean format test-syzygy-full deps-build deps-test windows test-windows arm64 test-arm64 release release-check deps-release deps-wasm wasm test-wasm

all: $(if $(EXE),exe,build)

# What the machine lacks for building, or for the tests, is installed first
# (Debian packages through apt-get; see tools/install_deps.sh). The engine
# alone for OpenBench (`make EXE=...`) checks nothing: its workers bring
# their own compilers.
deps-build:
	@./tools/install_deps.sh build

deps-test:
	@./tools/install_deps.sh test

deps-release:
	@./tools/install_deps.sh release

build: deps-build
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBRANTOXEL_ARCH=$(ARCH) $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# The portable build is the engine for any x86-64; its tests are those of
# the code the instruction-set level changes (PORTABLE_TESTS, below).
portable_configure = cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=Release -DBRANTOXEL_ARCH=x86-64 $(CMAKE_FLAGS)
portable: deps-build
	$(portable_configure)
	cmake --build build-portable -j $(JOBS) --target brantoxel

# Profile-guided build in build-pgo/: instrumented engine, its bench, then the
# optimised engine (build-pgo/brantoxel). Not part of the tests.
pgo:
	cmake -S . -B build-pgo -DCMAKE_BUILD_TYPE=Release -DBRANTOXEL_ARCH=$(ARCH) -DBRANTOXEL_PGO=ON -DBRANTOXEL_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-pgo -j $(JOBS) --target brantoxel

# `make EXE=<path>`, as OpenBench builds every version: the engine alone, with
# the settings of `make build`, copied to <path>. EVALFILE=<file> builds that
# network in instead of the one in nets/; CXX= and CC= choose the compilers.
# Each EXE has its own build directory, so builds for different paths can
# run at once.
EXE_BUILD ?= build-exe/$(subst /,_,$(abspath $(EXE)))
EXE_COMPILERS = $(if $(filter default,$(origin CXX)),,-DCMAKE_CXX_COMPILER=$(CXX)) \
                $(if $(filter default,$(origin CC)),,-DCMAKE_C_COMPILER=$(CC))

exe:
	@test -n "$(EXE)" || { echo "make exe needs EXE=<path>"; exit 1; }
	cmake -S . -B $(EXE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBRANTOXEL_ARCH=$(ARCH) -DBRANTOXEL_TESTS=OFF \
		-DBRANTOXEL_NETWORK_FILE=$(if $(EVALFILE),$(abspath $(EVALFILE))) $(EXE_COMPILERS) $(CMAKE_FLAGS)
	cmake --build $(EXE_BUILD) -j $(JOBS) --target brantoxel
	cp $(EXE_BUILD)/brantoxel $(EXE)

run: build
	./build/brantoxel

# Cross builds, each with its toolchain file (cmake/toolchains/) and the
# emulator its tests run under: Windows x86-64 with MinGW-w64 under Wine,
# ARM64 Linux under qemu. ARCH= names a level of the target's processor
# family; left unset it is the family's plainest, x86-64 or arm64, since
# native names the build machine, which runs neither.
cross_arch = $(if $(filter file,$(origin ARCH)),$(1),$(ARCH))
cross_configure = cmake -S . -B $(1) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/$(2).cmake \
	-DCMAKE_BUILD_TYPE=Release -DBRANTOXEL_ARCH=$(3) $(CMAKE_FLAGS)

windows:
	$(call cross_configure,build-windows,windows-x86_64,$(call cross_arch,x86-64))
	cmake --build build-windows -j $(JOBS) --target brantoxel

arm64:
	$(call cross_configure,build-arm64,linux-aarch64,$(call cross_arch,arm64))
	cmake --build build-arm64 -j $(JOBS) --target brantoxel

# WebAssembly with emscripten (Debian's, installed by deps-wasm): the engine
# with 128-bit SIMD and threads as build-wasm/brantoxel.js, .wasm and
# .worker.js, and the analysis page and npm package in web/. The emscripten
# optimiser finds Debian's JavaScript modules only through NODE_PATH.
WASM_ENV = NODE_PATH=/usr/share/nodejs
# build-wasm-single/ holds the engine without threads, for pages that are
# not cross-origin isolated (brantoxel-single.js and .wasm).
wasm_configure = $(WASM_ENV) cmake -S . -B $(1) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/wasm.cmake \
	-DCMAKE_BUILD_TYPE=Release -DBRANTOXEL_ARCH=wasm $(2) $(CMAKE_FLAGS)
deps-wasm:
	@./tools/install_deps.sh wasm

wasm: deps-wasm
	$(call wasm_configure,build-wasm-single,-DBRANTOXEL_WASM_THREADS=OFF -DBRANTOXEL_TESTS=OFF)
	$(WASM_ENV) cmake --build build-wasm-single -j $(JOBS) --target brantoxel
	$(call wasm_configure,build-wasm,-DBRANTOXEL_WASM_SINGLE_DIR=$(CURDIR)/build-wasm-single)
	$(WASM_ENV) cmake --build build-wasm -j $(JOBS) --target brantoxel brantoxel_package

# The WebAssembly tests: the short set of unit tests and the bench
# signature under Node.js (ctest), then the engine end to end under Node.js,
# in headless Chromium through the analysis page, and as the npm package a
# user installs (web/test/).
test-wasm: deps-test wasm
	$(WASM_ENV) cmake --build build-wasm -j $(JOBS) --target brantoxel_tests
	cd build-wasm && ctest --output-on-failure -j $(JOBS)
	cd web/test && npm ci --no-audit --no-fund --loglevel=error
	node --test web/test/*.test.mjs

# The Windows tests (the platform layer, the network kernels, a GUI's
# session through pipes) and the bench signature, under Wine.
test-windows: windows
	cmake --build build-windows -j $(JOBS) --target brantoxel_tests
	cd build-windows && ctest --output-on-failure -j $(JOBS)

# The short set of tests (CMAKE_FLAGS=-DBRANTOXEL_WHOLE_SUITE=ON: the whole
# suite) and the bench signature under qemu; ARM64_SKIP names what is left
# to the native builds (see docs/building.md).
ARM64_SKIP ?= Slow
test-arm64: arm64
	cmake --build build-arm64 -j $(JOBS) --target brantoxel_tests
	cd build-arm64 && ctest --output-on-failure -j $(JOBS) -E '$(ARM64_SKIP)'

# Every binary a user downloads, in release/ (tools/release.sh says what and
# how): Linux and Windows x86-64 at each level, ARM64 Linux, each static and
# stripped, with SHA256SUMS and a README.txt; built from scratch, the same
# bytes every time from the same tree. release-check builds it twice, compares
# the two and runs each binary this machine can run for its bench signature
# (docs/building.md says what it costs: it is not part of make test).
release: deps-release
	JOBS=$(JOBS) ./tools/release.sh

release-check: deps-release
	JOBS=$(JOBS) ./tools/release_check.sh

# The tests run in the build for this machine, and those of the code that
# depends on the instruction-set level (bit operations and move generation,
# the network's kernels, the processor check, the engine's identity) in the
# portable one, so every network backend the machine supports meets the
# scalar reference and the bench signature is checked at both ends. Then
# the multi-threaded tests under ThreadSanitizer, a short run of every fuzz
# target, the Windows and ARM64 builds under their emulators, and the
# WebAssembly build under Node.js and in Chromium.
test: test-release bench-check test-portable test-sanitize test-tsan test-fuzz test-windows test-arm64 test-wasm

# The default benchmark's node count is the behaviour signature in README.md.
bench-check: build
	./tools/bench_check.sh build/brantoxel README.md

test-release: deps-test build
	cd build && ctest --output-on-failure -j $(JOBS)

PORTABLE_TESTS = core/.*|position/.*|movegen/.*|eval_nnue/.*|search/iterate|uci/command_loop|e2e/gui_session
test-portable: deps-test
	$(portable_configure) -DBRANTOXEL_TEST_SET='$(PORTABLE_TESTS)'
	cmake --build build-portable -j $(JOBS) --target brantoxel brantoxel_tests
	cd build-portable && ctest --output-on-failure -j $(JOBS)
	./tools/bench_check.sh build-portable/brantoxel README.md

sanitize: deps-build
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Sanitize -DBRANTOXEL_ARCH=$(ARCH) -DBRANTOXEL_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)

# Heavy suites (deep perft and the like) are labelled Slow and run only in
# the optimised build.
test-sanitize: deps-test sanitize
	cd build-sanitize && ctest --output-on-failure -j $(JOBS) -E 'Slow'

# The full tablebase vector set: SYZYGY_DIR holds the tables and vectors.tsv.
SYZYGY_DIR ?= ../shared/syzygy
test-syzygy-full: build
	@if [ -d "$(SYZYGY_DIR)" ]; then \
	  BRANTOXEL_SYZYGY_FULL="$$(cd "$(SYZYGY_DIR)" && pwd)" ./build/tests/brantoxel_tests --gtest_filter='ProbeFull.*'; \
	else echo "$(SYZYGY_DIR) not found: no full tablebase vectors to run"; fi

# Only what the multi-threaded tests run: the engine and a test binary of
# the files that hold them (TSAN_TESTS names the tests).
TSAN_TEST_FILES = search/(iterate|thread_pool)|tablebases/probe|uci/(command_loop|output)
tsan: deps-build
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Tsan -DBRANTOXEL_ARCH=$(ARCH) -DBRANTOXEL_BENCHMARKS=OFF \
		-DBRANTOXEL_TEST_SET='$(TSAN_TEST_FILES)' $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target brantoxel brantoxel_tests

# The multi-threaded tests under ThreadSanitizer: the search, the pool and the
# command loop while a search runs, through the TSan-built engine. A reported
# race makes the engine or the test binary exit non-zero and the test fail;
# the reports are kept in build-tsan/reports/. Races the engine accepts by
# design (the lock-free hash table) are listed in tools/tsan.supp.
# GCC 12's ThreadSanitizer cannot place its shadow memory when the kernel
# randomises mmap addresses with more than 28 bits (vm.mmap_rnd_bits); with
# address randomisation off (setarch -R, inherited by every process a test
# starts) it runs anywhere. Where the personality cannot be changed (some
# containers) the tests run as they are.
TSAN_TESTS = ^(Search|TablebaseSearch|WorkerPool|Output)\.|^CommandLoop\.(SetOptionWaits|GameCommandsDuringASearch|EvalDuringASearch|NewPositionsDuringASearch|EndOfInputAndQuit|RandomFenText)
NO_ASLR = $(shell setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R)
test-tsan: deps-test tsan
	rm -rf build-tsan/reports && mkdir -p build-tsan/reports
	cd build-tsan && TSAN_OPTIONS="suppressions=$(CURDIR)/tools/tsan.supp log_path=$(CURDIR)/build-tsan/reports/race" \
		BRANTOXEL_TIMING_SLACK=4 $(NO_ASLR) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' \
		|| { cat reports/race* 2>/dev/null; exit 1; }

# The libFuzzer targets (tests/fuzz/): clang with address and
# undefined-behaviour sanitizers. `make fuzz` runs each for FUZZ_SECONDS;
# tools/fuzz.sh runs chosen targets with any libFuzzer options, e.g.
#   tools/fuzz.sh 36000 fen -- -runs=10000000
FUZZ_SECONDS ?= 60
fuzz-build: deps-test
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Fuzz -DBRANTOXEL_ARCH=$(ARCH) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	./tools/fuzz.sh $(FUZZ_SECONDS)

# The short budget every test run gives each target, two at a time.
test-fuzz: fuzz-build
	FUZZ_PARALLEL=2 ./tools/fuzz.sh 30

format:
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h')

clean:
	rm -rf build build-exe build-portable build-sanitize build-tsan build-fuzz build-pgo build-windows build-arm64 build-wasm build-wasm-single build-release release
