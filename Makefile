# Thin wrapper around CMake. `make run` and `make test` set up everything on a
# fresh Debian machine: missing packages first, then the build.
BUILD      ?= build
TEST_BUILD ?= build/test
JOBS       ?= $(shell nproc)
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)

.PHONY: all deps build run test clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target talvorenquismeric

run: build
	@$(BUILD)/talvorenquismeric $(ARGS)

# Unit, whole-run and real-terminal tests, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: deps
	@cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD)
