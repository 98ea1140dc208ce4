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

demo: build
	cd examples && ../$(BUILD)/tolmarin sunspots.cfg

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
