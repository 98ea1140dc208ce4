# Thin wrapper over CMake: `make demo` builds the program and runs it on the
# bundled example, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build demo test bench clean check-tools

all: build

check-tools:
	@command -v cmake >/dev/null || { echo "cmake is missing: install it with 'apt-get install cmake'"; exit 1; }
	@command -v g++ >/dev/null || { echo "g++ is missing: install it with 'apt-get install g++'"; exit 1; }

$(BUILD)/CMakeCache.txt: | check-tools
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The demo runs in a scratch copy of examples/, so the bundled files stay as
# they are; where gnuplot is installed it also draws the result.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cp examples/sunspots.cfg examples/sunspots_yearly.txt $(BUILD)/demo/
	cd $(BUILD)/demo && ../tolmarin sunspots.cfg
	@if command -v gnuplot >/dev/null; then \
	  cd $(BUILD)/demo && gnuplot -e "set terminal png size 800,500; set output 'sunspots_11.png'" sunspots_11.plt && \
	  echo "demo: result in $(BUILD)/demo/sunspots_11.plt, picture in $(BUILD)/demo/sunspots_11.png"; \
	else \
	  echo "demo: result in $(BUILD)/demo/sunspots_11.plt (install gnuplot-nox to draw it)"; \
	fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/tolmarin_bench

clean:
	rm -rf $(BUILD)
