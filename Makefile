# Thin wrapper around CMake. `make run` and `make test` set up everything on a
# fresh Debian machine: missing packages first, then the build. Each target asks
# scripts/install-deps.sh for its own set: building and running need the least.
BUILD      ?= build
TEST_BUILD ?= build/test
JOBS       ?= $(shell nproc)
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)

.PHONY: all deps configure build run test clean

all: build

deps:
	@scripts/install-deps.sh

# The release build configures the program and its documents alone: it never
# looks for the test toolchain, which only `make test` installs. (CMAKE_ARGS
# adds options, as the test of this configuration does.)
configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_TESTS=OFF $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target talvorenquismeric compressed_docs

# The End Program box (status 0) and Ctrl+C (130) are the program's normal
# ends, not make's errors; any other status (a fatal report, a usage error, a
# signal) fails the target.
run: build
	@$(BUILD)/talvorenquismeric $(ARGS) || { status=$$?; [ $$status -eq 130 ] || exit $$status; }

# Unit, whole-run and real-terminal tests, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test:
	@scripts/install-deps.sh test
	@cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON -DTALVO_TESTS=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD)

# --- Installing it like any other tool -----------------------------------------
# make install [PREFIX=/usr/local] [DESTDIR=staging]   the release build, installed
# make uninstall [DESTDIR=staging]                     removes what install recorded, and the
#                                                      directories it made once they are empty
# make package                                         the .deb of the release build
PREFIX ?= /usr/local
MANIFEST = $(BUILD)/install_manifest.txt
MADE_DIRECTORIES = $(BUILD)/install_directories.txt

.PHONY: install uninstall package

# Stripped, as a package's binary is; the manifest still lists every file. The
# directories the install makes (those that did not exist before it, up to the
# first one that did) are added to MADE_DIRECTORIES, children first.
install: build
	@root="$(DESTDIR)$(PREFIX)"; \
	existing=$$(find "$$root" -type d 2>/dev/null; dir=$$root; \
	  while [ "$$dir" != / ] && [ "$$dir" != . ]; do dir=$$(dirname "$$dir"); [ ! -d "$$dir" ] || echo "$$dir"; done); \
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip || exit; \
	while IFS= read -r file || [ -n "$$file" ]; do \
	  dir=$$(dirname "$(DESTDIR)$$file"); \
	  while [ "$$dir" != / ] && [ "$$dir" != . ] && ! printf '%s\n' "$$existing" | grep -qxF -- "$$dir"; do \
	    echo "$$dir"; dir=$$(dirname "$$dir"); \
	  done; \
	done < $(MANIFEST) | { cat; cat $(MADE_DIRECTORIES) 2>/dev/null || true; } | LC_ALL=C sort -u -r >$(MADE_DIRECTORIES).new; \
	mv $(MADE_DIRECTORIES).new $(MADE_DIRECTORIES)

# Exactly the files of the manifest (a file already gone is skipped), then the
# directories the install made, those that are empty now.
uninstall:
	@test -f $(MANIFEST) || { echo "$(MANIFEST) is missing: nothing was installed from $(BUILD)" >&2; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do \
	  target="$(DESTDIR)$$file"; \
	  if [ -e "$$target" ] || [ -L "$$target" ]; then echo "-- Removing: $$target"; rm -f "$$target"; fi; \
	done < $(MANIFEST)
	@if [ -f $(MADE_DIRECTORIES) ]; then \
	  while IFS= read -r dir; do if rmdir -- "$$dir" 2>/dev/null; then echo "-- Removing: $$dir/"; fi; done <$(MADE_DIRECTORIES); \
	  rm -f $(MADE_DIRECTORIES); \
	fi

# cpack prints its steps only when it fails; on success, the package's path,
# then lintian's findings, and an error or warning of lintian fails the target.
package: build
	@scripts/install-deps.sh package
	@out=$$(cpack --config $(BUILD)/CPackConfig.cmake -B "$(abspath $(BUILD))" 2>&1) || { echo "$$out" >&2; exit 1; }; \
	deb=$$(echo "$$out" | sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p'); \
	echo "$$deb"; \
	status=0; findings=$$(lintian --fail-on error,warning "$$deb" 2>&1) || status=$$?; \
	echo "$$findings" | sed '/^running with root privileges/d; /^$$/d'; exit $$status

# Speed and memory against reference programs, in a pseudo-terminal.
.PHONY: bench fuzz
bench:
	@scripts/install-deps.sh bench
	@bench/run.sh

# Long fuzzing runs (a short run of each target is part of `make test`).
fuzz:
	@scripts/install-deps.sh test
	@fuzz/run.sh $(FUZZ_ARGS)
