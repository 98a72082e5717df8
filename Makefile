# Set-up, build and test in one command each. Debian packages that are missing are installed
# with apt-get (through sudo when not root).

BUILD   ?= build
JOBS    ?= $(shell nproc)
SUDO    := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

RUN_PACKAGES  := cmake make g++ pkg-config libsdl2-dev zlib1g-dev
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev python3 xvfb xdotool x11-utils imagemagick evilwm \
                 libx11-dev util-linux binutils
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

.PHONY: all run test bench build deps-run deps-test deps-bench clean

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

test: deps-test
	cmake -S . -B $(BUILD) -DBALLS_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Release build; prints the table of measured figures against their targets.
bench: deps-bench
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBALLS_TESTS=OFF -DBALLS_BENCH=ON
	cmake --build build-release -j $(JOBS)
	python3 bench/run_bench.py build-release

clean:
	rm -rf $(BUILD) build-*
