# Front door for building, running and testing Tessora. Every target installs the
# Debian packages it needs first (quick when they are already there).
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
BUILD_CLANG ?= build-clang
# Extra cache settings for the configure steps, e.g. CMAKE_ARGS=-DTESSORA_WERROR=ON.
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: deps configure build run test test-asan bench bench-cli quality figures svg-process fuzz interop clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/tessora ]; then $(BUILD)/bin/tessora; else $(BUILD)/bin/tessora-cli --help; fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests built by clang, whose warnings and code generation differ from gcc's.
.PHONY: test-clang
test-clang: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_CLANG) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTESSORA_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD_CLANG) -j $(JOBS)
	ctest --test-dir $(BUILD_CLANG) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSORA_SANITIZE=ON -DTESSORA_BUILD_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	# fontconfig's cache stays for the life of the process (see the file).
	LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan-suppressions.txt ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

# Whole-run speed on the generated corpus: tessora-cli -j 1 / -j 2 against ImageMagick,
# Pillow, sharp-ico and a decode-only floor, with wall and CPU time, peak memory and goals.
bench-cli: build
	@bash scripts/install-deps.sh --bench
	BUILD_DIR=$(BUILD) bash bench/run_cli_bench.sh $(BUILD)/bin/tessora-cli

# Icon images from a logo, a photo, an SVG and a 48 px icon against the exact linear-light
# area average: alpha and colour error and SSIM beside ImageMagick and Pillow, a picture.
quality: build
	@bash scripts/install-deps.sh --bench
	/usr/bin/python3 bench/quality_figures.py $(BUILD)/bin/tessora-cli $(BUILD)/quality

# Icons from an SVG logo rendered per size against its 1024 px raster resampled: edge
# contrast of the 16 and 24 px images, a side-by-side picture, and the time per file.
figures: build
	@bash scripts/install-deps.sh --figures
	/usr/bin/python3 bench/svg_figures.py $(BUILD)/bin/tessora-cli $(BUILD)/svg-figures

# Drawings read in renderer processes: the time per ordinary logo, and hostile batches (past
# the time budget, past the memory limit) with their wall time and the process tree's peak
# memory. BASELINE_CLI=path compares the time per logo with another build.
svg-process: build
	/usr/bin/python3 bench/svg_process_figures.py $(BUILD)/bin/tessora-cli 3 $(BASELINE_CLI)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTESSORA_BUILD_FUZZ=ON -DTESSORA_BUILD_GUI=OFF -DTESSORA_BUILD_TESTS=OFF -DTESSORA_BUILD_BENCH=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_all
	bash fuzz/run-fuzzers.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

# Opens icons written by tessora-cli in every icon reader installed here (Pillow,
# ImageMagick, icotool, Qt, gdk-pixbuf, and the Windows API through Wine when present).
interop: build
	@bash scripts/install-deps.sh --interop
	/usr/bin/python3 tests/interop/interop.py $(BUILD)/bin $(BUILD)/interop

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_CLANG)
