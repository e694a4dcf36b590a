# Entry points: `make demo` (convert the sample tree) and `make check` (run every test).
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory
TOOLS   := fontconv pictconv packconv palconv pngback mksamples

.PHONY: all deps build tools demo check clean install uninstall

all: build

deps:
	@bash scripts/deps.sh

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

tools: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target $(TOOLS)

demo: tools
	@cmake --build $(BUILD) -j $(JOBS) --target repaintpng
	@bash scripts/demo.sh $(BUILD)

# The normal tree's tests, then the same tests built with AddressSanitizer
# and UndefinedBehaviorSanitizer in $(SAN_BUILD) (leak checking on; a finding
# fails the run), then the end-to-end and tree-change tests built with
# ThreadSanitizer in $(TSAN_BUILD), with four encoding jobs.  The Windows
# suite is check-windows, below.
SAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan

check: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@SAN_BUILD=$(SAN_BUILD) JOBS=$(JOBS) bash scripts/sanitize.sh
	@TSAN_BUILD=$(TSAN_BUILD) JOBS=$(JOBS) bash scripts/tsan.sh

clean:
	rm -rf $(BUILD)

# The five programs in $(PREFIX)/bin, their manual pages in
# $(PREFIX)/share/man/man1, and the README, docs/, copyright file and changelog in
# $(PREFIX)/share/doc/nolvarconv; builds the programs first.  uninstall
# removes exactly what the last install from $(BUILD) put there (the files
# of $(BUILD)/install_manifest.txt, and the folders it made, where empty);
# see scripts/install.sh.
PREFIX ?= /usr/local

install: tools
	@bash scripts/install.sh install $(BUILD) $(PREFIX)

uninstall:
	@bash scripts/install.sh uninstall $(BUILD)

# Rewrites tests/golden/ (the PNG files the tools must write, and the digests
# of the built-in palettes) from the tools as built.  Only for a deliberate
# change of output; see "Golden outputs" in docs/development.md.
.PHONY: golden

golden: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target golden_test
	@GOLDEN_REGENERATE=1 $(BUILD)/tests/golden_test --gtest_brief=1

# The Windows builds (mingw-w64; 64-bit .exe files in build-windows/tools/*/,
# 32-bit ones in build-windows32/tools/*/) and their end-to-end tests under
# wine, driven by the test programs of $(BUILD); see scripts/windows.sh.  They
# install the cross compilers and wine on first use; check-windows adds the
# i386 architecture to dpkg for wine32.
.PHONY: windows check-windows

windows:
	@JOBS=$(JOBS) bash scripts/windows.sh build

check-windows: deps $(BUILD)/CMakeCache.txt
	@LINUXBUILD=$(BUILD) JOBS=$(JOBS) bash scripts/windows.sh check

# The release artefacts, made by CPack in build-pkg/: a Debian package of the
# Linux programs and a zip of the 32-bit Windows programs; check-package
# also runs the installed programs, lintian and a look into the zip.  deb
# and check-deb: the Debian package alone, without the Windows build.  See
# scripts/package.sh.
.PHONY: package check-package deb check-deb

package:
	@JOBS=$(JOBS) bash scripts/package.sh build

deb:
	@JOBS=$(JOBS) bash scripts/package.sh deb

check-deb:
	@JOBS=$(JOBS) bash scripts/package.sh check-deb

check-package:
	@JOBS=$(JOBS) bash scripts/package.sh check

# Benchmarks: the tools against the floor (the same PNGs encoded in memory),
# and fontconv on a font tree against the same program writing each PNG in
# place; Release build in $(BENCH_BUILD); a few minutes.  BENCH_ARGS passes
# options to bench/runner.cpp, e.g. BENCH_ARGS="--scales 1" or
# BENCH_ARGS="--other /path/to/another/build".  benchfscalls (the file-system
# calls of one output, see bench/fscalls.cpp) is built beside it.  Then the
# way back: pngback over the converted corpus against its floor (reading and
# decoding the PNGs with libpng's simplified API, reading the asset files and,
# where all are edited, writing them), with BENCH_BACK_ARGS passed
# to bench/backrunner.cpp, e.g. BENCH_BACK_ARGS="--scale 1 --rounds 5".
BENCH_BUILD ?= build-bench
BENCH_ARGS  ?=
BENCH_BACK_ARGS ?=
.PHONY: bench

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCONV_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchrun benchfscalls benchback
	@$(BENCH_BUILD)/bench/benchrun $(BENCH_ARGS)
	@$(BENCH_BUILD)/bench/benchback $(BENCH_BACK_ARGS)

# Peak memory against the number of jobs (1, 2, 16, 1024) over a folder of
# 68,000 tiny glyphs and one of large pictures; see bench/memorybound.cpp.
# BENCH_MEMORY_ARGS passes options to it.
BENCH_MEMORY_ARGS ?=
.PHONY: bench-memory

bench-memory: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCONV_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmemory
	@$(BENCH_BUILD)/bench/benchmemory --work $(BENCH_BUILD)/bench/memory $(BENCH_MEMORY_ARGS)

# clang-tidy over common/ and tools/ with the checks of .clang-tidy, in
# $(LINT_BUILD); any finding fails.  See scripts/lint.sh.
LINT_BUILD ?= build-lint
.PHONY: lint

lint:
	@bash scripts/deps.sh clang-tidy
	@LINT_BUILD=$(LINT_BUILD) JOBS=$(JOBS) bash scripts/lint.sh

# Line and branch coverage of common/ and tools/ from the whole test suite
# (fault injection included), in $(COVERAGE_BUILD); see scripts/coverage.sh.
COVERAGE_BUILD ?= build-coverage
.PHONY: coverage

coverage:
	@bash scripts/deps.sh gcovr
	@COVERAGE_BUILD=$(COVERAGE_BUILD) JOBS=$(JOBS) bash scripts/coverage.sh

# libFuzzer targets (clang, ASan, UBSan) of the readers and of the whole
# conversion, each run for FUZZ_SECONDS in $(FUZZ_BUILD); see scripts/fuzz.sh.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz

fuzz:
	@bash scripts/deps.sh clang libclang-rt-14-dev
	@FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) bash scripts/fuzz.sh

# What paint programs do to the PNGs on the way back through pngback: GIMP,
# Krita, ImageMagick, Pillow, GrafX2, mtPaint and KolourPaint (installed
# with apt-get when missing; the GUI-only ones driven under Xvfb) open,
# paint and save the sample tree's PNGs in each save mode, and the results
# go to $(BUILD)/editors/summary.md; see scripts/editors/measure.sh.  Not
# part of check: it takes a good while.  EDITORS="gimp pillow" measures
# only those.
EDITORS ?=
.PHONY: editors

editors: deps $(BUILD)/CMakeCache.txt
	@JOBS=$(JOBS) bash scripts/editors/measure.sh $(BUILD) $(EDITORS)
