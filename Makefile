# Thin wrapper over CMake: `make demo` builds the programs and runs them on the
# bundled example, `make test` builds and runs every test, `make bench` runs
# the benchmarks of the sweep, of the period scan and of its significance,
# `make bench-budget` the significance's CPU budget for every taper and fit
# and the scan's thread speed-up, `make bench-memory` the scan's peak memory
# on a million points and at capacity,
# `make sinetable` prints how each fit reads a noiseless sinusoid,
# `make measure-mapwide` the size and power of the scan's map-wide test,
# mean-amplitude threshold and detrending. `make asan`
# runs every test again under AddressSanitizer and UndefinedBehaviorSanitizer,
# `make install` puts the programs and their manual pages under PREFIX,
# `make fuzz` runs each fuzz target for FUZZTIME seconds (clang).
# `make tsan` runs the tests of the period scan, of the significance engine and
# of the cross analysis
# under ThreadSanitizer, and
# `make test-kernels` every test once with each vector kernel forced.
# `make test-clang` builds the tests with clang (CLANGXX) and runs them.
# `make wheel-check` builds the Python wheel offline and tests it installed
# in a fresh virtual environment.
# `make nullsize` measures the size and power of the scan's test against red
# noise on series made for it.
# `make cross-measure` measures the size, power and phase-interval coverage of
# tolmarin-cross's test (a few minutes; `make bench` times tolmarin-cross too).
# `make exhaustive` checks src/elem against GNU MPFR (libmpfr-dev): sine and
# cosine of every float below the argument limit and atan2 on 100 million
# pairs; EXHAUSTIVE picks the parts (see `build/tolmarin_exhaustive --help`),
# and `make exhaustive-ci` runs the part CI runs.
BUILD ?= build
SANBUILD ?= build-asan
TSANBUILD ?= build-tsan
FUZZBUILD ?= build-fuzz
CLANGBUILD ?= build-clang
FUZZTIME ?= 60
CLANGXX ?= clang++-14
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# Where `make install` puts the programs (bin), their manual pages
# (share/man/man1), the library, its header and its CMake package
# (find_package(tolmarin)); DESTDIR, when set, is put in front as usual.
PREFIX ?= /usr/local

# The system's Python, which has Debian's numpy (the python3 first on some
# PATHs has none).
PYTHON ?= /usr/bin/python3

EXHAUSTIVE ?= --all
# The taper's whole range of cosines, a sample of both functions everywhere
# below the limit and beyond it, atan2, and the vector sweep's cosine over
# the taper's range (0 .. 8 pi, the three-term shape on two points).
EXHAUSTIVE_CI = --cos 0 12.566371 --random 4000000 --wide 1000000 --atan2 4000000 \
	--lanes 0 26

.PHONY: bench-dask bench-budget bench-memory
.PHONY: all configure build demo test test-kernels bench asan tsan fuzz exhaustive exhaustive-ci \
	clean check-tools install example sinetable wheel-check test-clang nullsize measure-mapwide \
	cross-measure

all: build

check-tools:
	@command -v cmake >/dev/null || { echo "cmake is missing: install it with 'apt-get install cmake'"; exit 1; }
	@command -v g++ >/dev/null || { echo "g++ is missing: install it with 'apt-get install g++'"; exit 1; }

# Configured on every build, so that CMAKE_FLAGS take effect on a build
# directory that exists already (CMake keeps what it was given before).
configure: | check-tools
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo runs in a scratch copy of examples/, so the bundled files stay as
# they are; where gnuplot is installed it also draws the result.
# Beside the 11-year plot, the period scan maps the series from 5 to 60 years
# (sunspots_map.tsv and .plt), drawn with the cairo terminal where gnuplot has
# it, since its plain png terminal keeps one palette for both maps; and once
# more against 200 red-noise surrogates (sunspots_signif.tsv and .plt), driven
# by the series' own innovations, which are too spiky for normal ones.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cp examples/sunspots.cfg examples/sunspots_yearly.txt $(BUILD)/demo/
	cd $(BUILD)/demo && ../tolmarin sunspots.cfg
	cd $(BUILD)/demo && ../tolmarin-scan sunspots_yearly.txt --periods 5:60 -o sunspots_map
	cd $(BUILD)/demo && ../tolmarin-scan sunspots_yearly.txt --periods 5:60 --surrogates 200 \
	  --null bootstrap -o sunspots_signif
	@if command -v gnuplot >/dev/null; then \
	  cd $(BUILD)/demo && gnuplot -e "set terminal png size 800,500; set output 'sunspots_11.png'" sunspots_11.plt && \
	  if gnuplot -e "set terminal pngcairo" 2>/dev/null; then term=pngcairo; else term=png; fi && \
	  gnuplot -e "set terminal $$term size 900,900; set output 'sunspots_map.png'" sunspots_map.plt && \
	  gnuplot -e "set terminal $$term size 900,900; set output 'sunspots_signif.png'" sunspots_signif.plt && \
	  echo "demo: result in $(BUILD)/demo/sunspots_11.plt, picture in $(BUILD)/demo/sunspots_11.png" && \
	  echo "demo: map in $(BUILD)/demo/sunspots_map.tsv and .plt, picture in $(BUILD)/demo/sunspots_map.png" && \
	  echo "demo: against red noise in $(BUILD)/demo/sunspots_signif.tsv and .plt, picture in $(BUILD)/demo/sunspots_signif.png"; \
	else \
	  echo "demo: result in $(BUILD)/demo/sunspots_11.plt (install gnuplot-nox to draw it)"; \
	  echo "demo: map in $(BUILD)/demo/sunspots_map.tsv and .plt"; \
	fi
	@if [ ! -d $(BUILD)/python/tolmarin ]; then \
	  echo "demo: the Python module is not built (pybind11-dev, python3-dev): no map.py"; \
	elif ! $(PYTHON) -c 'import matplotlib' 2>/dev/null; then \
	  echo "demo: matplotlib is missing (python3-matplotlib): no map.py"; \
	else \
	  cd $(BUILD)/demo && PYTHONPATH=$(abspath $(BUILD))/python $(PYTHON) $(CURDIR)/examples/map.py \
	    sunspots_yearly.txt -o sunspots_map_py.png; \
	fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The sweep picks its vector kernel by the processor's features, so a plain
# run checks only the fastest one against the scalar code. TOLMARIN_KERNEL
# forces one: every test runs once with each, AVX2 and AVX-512 only where the
# processor has them (KERNELS overrides the list; a kernel the processor
# lacks is refused).
KERNELS ?= scalar sse2 $(shell grep -qw avx2 /proc/cpuinfo 2>/dev/null && echo avx2) \
  $(shell grep -qw avx512f /proc/cpuinfo 2>/dev/null && echo avx512)
test-kernels: build
	@for k in $(KERNELS); do \
	  echo "test-kernels: every test with TOLMARIN_KERNEL=$$k"; \
	  TOLMARIN_KERNEL=$$k ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) || exit 1; \
	done

# The same tests built by clang, in a build of their own: what GCC lets
# pass and clang does not (a warning, with -Werror, or a different result)
# shows. The Python module and the benchmarks are left out, for speed.
test-clang: | check-tools
	@command -v $(CLANGXX) >/dev/null || \
	  { echo "$(CLANGXX) is missing: install it with 'apt-get install clang-14'"; exit 1; }
	cmake -S . -B $(CLANGBUILD) -DCMAKE_CXX_COMPILER=$(CLANGXX) -DCMAKE_BUILD_TYPE=Release \
	  -DTOLMARIN_PYTHON=OFF $(CMAKE_FLAGS)
	cmake --build $(CLANGBUILD) -j $(JOBS) --target tolmarin_tests
	ctest --test-dir $(CLANGBUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/tolmarin_bench
	$(BUILD)/tolmarin_scan_bench
	$(BUILD)/tolmarin_signif_bench
	$(BUILD)/tolmarin_progress_bench
	$(BUILD)/tolmarin_cross_bench
	@if [ -x $(BUILD)/tolmarin_python_ref ]; then $(PYTHON) bench/python_bench.py $(BUILD); \
	else echo "bench: the Python module is not built: no Python benchmark"; fi
	$(PYTHON) bench/engine_budget.py $(BUILD) --quick
	$(PYTHON) bench/engine_memory.py $(BUILD)

# The significance engine's budget in full: K = 1,000 surrogates against
# the data scan alone, CPU and wall, every taper and both fits, and the
# scan's speed-up on all cores against one thread, the median of
# BUDGET_ROUNDS interleaved rounds (bench/engine_budget.py; minutes).
BUDGET_ROUNDS ?= 5
bench-budget: build
	$(PYTHON) bench/engine_budget.py $(BUILD) --repeats $(BUDGET_ROUNDS)

# The scan's peak resident memory on a million points without surrogates
# and on the capacity series with 1,000 (bench/engine_memory.py; `make
# bench` runs these too); MEMORY_BIG=1 adds a million points with 1,000
# surrogates, run only where the machine has MEMORY_CAP GiB available and
# under an address-space limit of that much.
MEMORY_BIG ?=
MEMORY_CAP ?= 3
bench-memory: build
	$(PYTHON) bench/engine_memory.py $(BUILD) --memory-cap $(MEMORY_CAP) \
	  $(if $(MEMORY_BIG),--memory-big,--cases a,b,c)

# The Dask example against xargs -P of the program on 200 records of 5,000
# points (bench/dask_bench.py; needs python3-distributed).
bench-dask: build
	$(PYTHON) bench/dask_bench.py $(BUILD)

# The size, power and phase-interval coverage of tolmarin-cross's test
# against red noise, on series made for it (fixed seeds; a few minutes).
cross-measure: build
	$(BUILD)/tolmarin_cross_measure

# How tolmarin's fit and the weighted fit read a noiseless sinusoid on even
# and uneven times with every taper (the tables of docs/cycle.md).
sinetable: build
	$(BUILD)/tolmarin_sinetable

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The size and power of the scan's map-wide test, of the threshold of the
# mean amplitude and of --detrend linear, on red-noise series made with fixed
# seeds (a few minutes; MEASURE=--quick for a tenth of the series).
MEASURE ?=
measure-mapwide: configure
	cmake --build $(BUILD) -j $(JOBS) --target tolmarin_mapwide_measure
	$(BUILD)/tolmarin_mapwide_measure --threads $(JOBS) $(MEASURE)

# The wheel built offline from the system's setuptools and pybind11,
# installed into a fresh virtual environment and tested there.
wheel-check: build
	python/check_wheel $(BUILD)

# The size and power of the scan's test against red noise, on series made
# for it with fixed seeds: docs/significance.md's figures (NULLSIZE: e.g. --quick, or
# --series 100 --surrogates 200 --threads 8; by default 4 threads, about 4
# minutes).
NULLSIZE ?=
nullsize: configure
	cmake --build $(BUILD) -j $(JOBS) --target tolmarin_nullsize
	$(BUILD)/tolmarin_nullsize $(NULLSIZE)

exhaustive: configure
	cmake --build $(BUILD) -j $(JOBS) --target tolmarin_exhaustive
	$(BUILD)/tolmarin_exhaustive $(EXHAUSTIVE)

exhaustive-ci:
	$(MAKE) exhaustive EXHAUSTIVE="$(EXHAUSTIVE_CI)"

# A sanitizer report ends the process with status 86, which no run of the
# program gives, so that it fails an end-to-end test whose program it stops.
# AddressSanitizer also writes its reports to files in $(SANBUILD)/sanlog, and
# any file there fails the target; UBSan's reports stay on stderr.
SANLOG = $(abspath $(SANBUILD))/sanlog
ASAN_CHECKS = detect_leaks=1:check_initialization_order=1:strict_init_order=1
ASAN_STACK = detect_stack_use_after_return=1
ASAN_OPTIONS = $(ASAN_CHECKS):$(ASAN_STACK):exitcode=86:log_path=$(SANLOG)/report
UBSAN_OPTIONS = print_stacktrace=1:exitcode=86
asan: | check-tools
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Release -DTOLMARIN_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANBUILD) -j $(JOBS) --target tolmarin_tests
	rm -rf $(SANLOG) && mkdir -p $(SANLOG)
	@ASAN_OPTIONS=$(ASAN_OPTIONS) UBSAN_OPTIONS=$(UBSAN_OPTIONS) \
	ctest --test-dir $(SANBUILD) --output-on-failure -j $(JOBS); status=$$?; \
	if [ -n "$$(ls -A $(SANLOG))" ]; then \
	  cat $(SANLOG)/*; echo "asan: the sanitizers reported the faults above"; exit 1; \
	fi; exit $$status

# ThreadSanitizer on the scan's tests, in process and through the program,
# in its own build (it excludes AddressSanitizer). A report ends the process
# with status 86 and is also written to a file in $(TSANBUILD)/tsanlog, and
# any file there fails the target, as for `make asan`.
TSANLOG = $(abspath $(TSANBUILD))/tsanlog
TSAN_OPTIONS = halt_on_error=1:second_deadlock_stack=1:exitcode=86:log_path=$(TSANLOG)/report
tsan: | check-tools
	cmake -S . -B $(TSANBUILD) -DCMAKE_BUILD_TYPE=Release -DTOLMARIN_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSANBUILD) -j $(JOBS) --target tolmarin_tests
	rm -rf $(TSANLOG) && mkdir -p $(TSANLOG)
	@TSAN_OPTIONS=$(TSAN_OPTIONS) \
	ctest --test-dir $(TSANBUILD) --output-on-failure -j $(JOBS); status=$$?; \
	if [ -n "$$(ls -A $(TSANLOG))" ]; then \
	  cat $(TSANLOG)/*; echo "tsan: ThreadSanitizer reported the races above"; exit 1; \
	fi; exit $$status

fuzz:
	@command -v $(CLANGXX) >/dev/null || \
	  { echo "$(CLANGXX) is missing: install it with 'apt-get install clang-14'"; exit 1; }
	@ls "$$($(CLANGXX) --print-runtime-dir)"/libclang_rt.fuzzer-*.a >/dev/null 2>&1 || \
	  { echo "libFuzzer is missing: install it with 'apt-get install libclang-rt-14-dev'"; exit 1; }
	cmake -S . -B $(FUZZBUILD) -DCMAKE_CXX_COMPILER=$(CLANGXX) -DCMAKE_BUILD_TYPE=Release \
	  -DTOLMARIN_FUZZ=ON -DTOLMARIN_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_cfg fuzz_series fuzz_lines fuzz_kernels
	fuzz/run $(FUZZBUILD) $(FUZZTIME)

# The example program of examples/library, built against the library
# installed into a temporary prefix, must print the rows of tolmarin's own
# sweep of the sunspot numbers at 11 years (those of examples/sunspots.cfg):
# examples/library/check_rows compares them, number by number, with the
# rows of tolmarin's result file.
example: build
	@tmp=$$(mktemp -d) && trap 'rm -rf "$$tmp"' EXIT && \
	cmake --install $(BUILD) --prefix "$$tmp/prefix" >/dev/null && \
	cmake -S examples/library -B "$$tmp/build" -DCMAKE_PREFIX_PATH="$$tmp/prefix" >/dev/null && \
	cmake --build "$$tmp/build" >/dev/null && \
	"$$tmp/build/sweep_rows" examples/sunspots_yearly.txt 11 3 > "$$tmp/rows.txt" && \
	cp examples/sunspots.cfg examples/sunspots_yearly.txt "$$tmp/" && \
	(cd "$$tmp" && "$(abspath $(BUILD))/tolmarin" sunspots.cfg > console.txt) && \
	got=$$(examples/library/check_rows "$$tmp/rows.txt" "$$tmp/sunspots_11.plt") && \
	echo "example: $$got rows, each tolmarin's own"

clean:
	rm -rf $(BUILD) $(SANBUILD) $(TSANBUILD) $(FUZZBUILD) $(CLANGBUILD)
