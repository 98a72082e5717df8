# Set-up, build and test in one command each. Debian packages that are missing are installed
# with apt-get (through sudo when not root).

BUILD   ?= build
JOBS    ?= $(shell nproc)
SUDO    := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

RUN_PACKAGES  := cmake make g++ pkg-config libsdl2-dev zlib1g-dev
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev libgmock-dev python3 xvfb xdotool x11-utils imagemagick evilwm \
                 libx11-dev util-linux binutils strace valgrind clang libclang-rt-14-dev llvm
BENCH_PACKAGES := $(TEST_PACKAGES) libbenchmark-dev

# $(call install,PACKAGES): installs those of PACKAGES that are not installed yet.
define install
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${db:Status-Status}\n' $$p 2>/dev/null | grep -qx installed || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

.PHONY: all run test fuzz fuzz-build bench build deps-run deps-test deps-bench clean

all: build

deps-run:
	$(call install,$(RUN_PACKAGES))

deps-test:
	$(call install,$(TEST_PACKAGES))

deps-bench:
	$(call install,$(BENCH_PACKAGES))

build: deps-run
	cmake -S . -B $(BUILD) -DBALLS_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./balls

# The sanitizer build stops at the first report; leaks inside system libraries are suppressed
# by tests/lsan.supp. It runs the soak with fewer frames and one bit flip per byte of the
# driver file, for time.
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1 \
                 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
                 BALLS_SOAK_FRAMES=200000 BALLS_FAULT_FLIPS=byte

# The driver-file fuzzer: FUZZ_TIME seconds over the committed corpus. New inputs go to a
# scratch folder, so the corpus stays as committed; a crash lands in build-fuzz/.
FUZZ_TIME ?= 600
FUZZ_BUILD := build-fuzz
define run_fuzzer
	rm -rf $(FUZZ_BUILD)/corpus && mkdir -p $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/driver_fuzz -max_total_time=$(1) -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus fuzz/corpus
endef

fuzz-build: deps-test
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DBALLS_FUZZ=ON -DBALLS_TESTS=OFF
	cmake --build $(FUZZ_BUILD) --target driver_fuzz -j $(JOBS)

# Unit and end-to-end tests in the normal build, the same again with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzzer for a short while.
test: deps-test
	cmake -S . -B $(BUILD) -DBALLS_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B build-asan -DBALLS_TESTS=ON -DBALLS_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir build-asan --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-build
	$(call run_fuzzer,30)

fuzz: fuzz-build
	$(call run_fuzzer,$(FUZZ_TIME))

# Release build; prints the table of measured figures against their targets.
bench: deps-bench
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBALLS_TESTS=OFF -DBALLS_BENCH=ON
	cmake --build build-release -j $(JOBS)
	python3 bench/run_bench.py build-release

clean:
	rm -rf $(BUILD) build-*
