# Set-up, build and test in one command each. Debian packages that are missing are installed
# with apt-get (through sudo when not root).

BUILD   ?= build
TEST_BUILD  := build-test
CHECK_BUILD := build-check
JOBS    ?= $(shell nproc)
SUDO    := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# The Wayland window is the program's own client: the client library and its protocols'
# descriptions (generated into code at build time), xkbcommon for keys, libdecor for the frame.
# The Linux console's display is its own client of the DRM device (libdrm); so is the X11
# window of the X server (libxcb with its shared memory, RandR and XKB parts, xkbcommon-x11).
RUN_PACKAGES  := cmake make g++ pkg-config libpng-dev libgif-dev \
                 libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev libdrm-dev \
                 libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxkbcommon-x11-dev
# The key tests compile xkeyboard-config's layouts; configuring the tests finds the X11 tests'
# helpers' libraries.
CHECK_PACKAGES := $(RUN_PACKAGES) libgtest-dev libgmock-dev xkb-data libx11-dev libxfixes-dev
# The desktops' compositors for the Wayland tests: GNOME's mutter (screenshots through its
# screen cast and PipeWire, read by GStreamer; its D-Bus spoken by Debian's Python GObject) and
# KDE's kwin with its usual window frame (keys through its fake input protocol).
DESKTOP_PACKAGES := mutter dbus-daemon pipewire wireplumber gstreamer1.0-pipewire \
                    gstreamer1.0-tools gstreamer1.0-plugins-base python3-gi gir1.2-glib-2.0 \
                    kwin-wayland kwin-style-breeze plasma-wayland-protocols
# The 32-bit build takes GCC's own multilib packages, not the gcc-multilib metapackage, which
# cannot be installed beside a cross compiler. A second compositor for the Wayland tests
# (weston, which wants libdecor's frame drawn, by its cairo plugin).
# The X11 tests' own helpers are plain Xlib clients (libx11-dev, libxfixes-dev); xrandr makes
# the monitors of a screen, xmodmap and setxkbmap change its keymap.
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev libgmock-dev xkb-data python3 xvfb xdotool x11-utils imagemagick evilwm sway grim wtype \
                 libxfixes-dev x11-xserver-utils x11-xkb-utils \
                 weston libdecor-0-plugin-1-cairo \
                 $(DESKTOP_PACKAGES) \
                 libx11-dev util-linux binutils strace valgrind clang libclang-rt-14-dev llvm stress-ng \
                 gcc-12-multilib g++-12-multilib
# The console tests' VM (tests/vm): qemu for both architectures and a static busybox for its
# initramfs; its kernel is fetched with apt-get download when the tests first run.
TEST_PACKAGES += qemu-system-x86 qemu-system-arm busybox-static
# The web page: Debian's emscripten (its JavaScript optimiser runs on node with Debian's acorn)
# and, for its tests, every engine that can be driven headless (Chromium, Firefox ESR, WebKitGTK
# through its WebDriver server, on Xvfb) and Debian's Python image library.
WEB_BUILD    ?= build-web
WEB_PACKAGES := cmake make g++ python3 libpng-dev emscripten binaryen nodejs node-acorn
TEST_PACKAGES += $(WEB_PACKAGES) chromium firefox-esr webkit2gtk-driver python3-pil
# make format, and the check of it in make check and make test: Debian 12's clang-format, whose
# version decides the layout.
FORMAT_PACKAGES := clang-format
CHECK_PACKAGES += $(FORMAT_PACKAGES)
TEST_PACKAGES += $(FORMAT_PACKAGES)
# The test build's configuration looks for Python, and make check runs make test's driver's test.
CHECK_PACKAGES += python3
# A node that is not Debian's does not look for modules where Debian keeps acorn.
WEB_ENV := NODE_PATH=/usr/share/nodejs
# The yardstick the program is measured against is a plain SDL program.
BENCH_PACKAGES := $(TEST_PACKAGES) libbenchmark-dev libxdamage-dev libxcb-shm0-dev libsdl2-dev sway grim
# Building the Debian package and checking it and its desktop files.
PACKAGE_PACKAGES := $(RUN_PACKAGES) dpkg-dev lintian desktop-file-utils appstream mandoc man-db
# The package for 64-bit ARM, cross-built: Debian's cross compiler, the arm64 libraries that
# multiarch installs beside this machine's own (the desktop program's, and the Wayland
# client's), this machine's wayland-scanner, and qemu-aarch64 for the tests.
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user libwayland-bin \
                  wayland-protocols \
                  $(addsuffix :arm64,libpng-dev libgif-dev \
                      libwayland-dev libxkbcommon-dev libdecor-0-dev libdrm-dev \
                      libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxkbcommon-x11-dev)

# $(call install,PACKAGES): installs those of PACKAGES that are not installed yet, saying first
# which, for which make command, and how much they take (tools/install-packages.sh).
GOAL := $(or $(MAKECMDGOALS),all)
install = @sh tools/install-packages.sh '$(GOAL)' $(sort $(1))

# Debian's arm64 packages become installable once dpkg knows the architecture; it says so first,
# and how to take it back.
define add_arm64
	@dpkg --print-foreign-architectures | grep -qx arm64 || { \
	  echo "make $(GOAL) adds the arm64 architecture to dpkg (dpkg --add-architecture arm64)"; \
	  echo "    for the cross-built package's libraries; once no :arm64 package is installed,"; \
	  echo "    sudo dpkg --remove-architecture arm64 takes it back."; \
	  $(SUDO) dpkg --add-architecture arm64; }
endef

.PHONY: all run check test fuzz fuzz-build bench build package deps-run deps-check deps-test \
        deps-bench deps-package deps-arm64 clean i386 web web-run web-publish bench-web deps-web gif \
        format format-check deps-format

all: build

deps-run:
	$(call install,$(RUN_PACKAGES))

deps-check:
	$(call install,$(CHECK_PACKAGES))

# Everything at once, so that make test says in one list what it installs.
deps-test:
	$(add_arm64)
	$(call install,$(PACKAGE_PACKAGES) $(ARM64_PACKAGES) $(TEST_PACKAGES))

deps-bench:
	$(call install,$(BENCH_PACKAGES))

deps-package:
	$(call install,$(PACKAGE_PACKAGES))

deps-arm64:
	$(add_arm64)
	$(call install,$(PACKAGE_PACKAGES) $(ARM64_PACKAGES))

deps-web:
	$(call install,$(WEB_PACKAGES))

# make build and make run print a line per step and keep the steps' output in $(BUILD_LOG),
# whose end they show when a step fails; V=1 shows all of it instead.
BUILD_LOG := $(BUILD)/build.log
ifeq ($(V),1)
quietly = @echo "$(1)" && $(2)
else
quietly = @echo "$(1)" && { $(2); } >>$(BUILD_LOG) 2>&1 || { tail -n 30 $(BUILD_LOG); \
              echo "$(1) failed: the whole output is in $(BUILD_LOG)"; exit 1; }
endif

build: deps-run
	@mkdir -p $(BUILD) && : >$(BUILD_LOG)
	$(call quietly,Configuring $(BUILD)/ (the output goes to $(BUILD_LOG)),\
	    cmake -S . -B $(BUILD) -DBALLS_TESTS=OFF)
	$(call quietly,Building the program and its tools,\
	    MAKEFLAGS=--no-print-directory cmake --build $(BUILD) -j $(JOBS))

run: build
	@echo "Running $(BUILD)/balls in its own window: any key ends it"
	@cd $(BUILD) && ./balls

# The README's picture, docs/run.gif: the first ten seconds of the run (frames 0 to 17, each
# shown 0.58 s, looping), written by the replay.
GIF_FRAMES := 17
gif: build
	$(BUILD)/balls-trace --frames $(GIF_FRAMES) --every 0 --gif docs/run.gif >/dev/null

# The unit tests alone, for the loop of changing the code: no display, no browser, no other
# build; about a minute from nothing, seconds after.
check: deps-check
	cmake -S . -B $(CHECK_BUILD) -DBALLS_TESTS=ON -DBALLS_WERROR=ON
	cmake --build $(CHECK_BUILD) -j $(JOBS) --target unit_tests
	ctest --test-dir $(CHECK_BUILD) -L unit -j $(JOBS) --output-on-failure
	@$(format_check)

# The C and C++ sources git tracks, laid out by .clang-format: make format rewrites them, make
# check and make test fail on any that are off and show the lines.
format_files = git ls-files -z '*.c' '*.h' '*.cpp' | xargs -0 -r clang-format $(1)
format_check = echo "Checking the sources' layout (make format fixes it)" && \
               $(call format_files,--dry-run --Werror)
deps-format:
	$(call install,$(FORMAT_PACKAGES))

format: deps-format
	@$(call format_files,-i)

format-check: deps-format
	@$(format_check)

# The Debian package, balls_VERSION_ARCH.deb in build-package/ with its debug symbols in
# balls-dbgsym_VERSION_ARCH.deb, built with Debian's own compiler and linker flags (hardening
# included) and checked by lintian, pedantic tags included. ARCH=arm64
# cross-builds the package for 64-bit ARM in build-package-arm64/ (tools/arm64.cmake), with
# the flags Debian gives that architecture. ARCH is read from the command line only.
NATIVE_ARCH := $(shell dpkg --print-architecture)
ifneq ($(origin ARCH),command line)
ARCH := $(NATIVE_ARCH)
endif
ARM64_PACKAGE_BUILD := build-package-arm64
ifeq ($(ARCH),$(NATIVE_ARCH))
PACKAGE_BUILD := build-package
PACKAGE_DEPS := deps-package
PACKAGE_TOOLCHAIN :=
else ifeq ($(ARCH),arm64)
PACKAGE_BUILD := $(ARM64_PACKAGE_BUILD)
PACKAGE_DEPS := deps-arm64
PACKAGE_TOOLCHAIN := -DCMAKE_TOOLCHAIN_FILE=tools/arm64.cmake
else
$(error make package builds for $(NATIVE_ARCH) or arm64, not ARCH=$(ARCH))
endif
# $(call buildflags,NAME): Debian's flags of that name for ARCH, in a recipe.
buildflags = $$(DEB_HOST_ARCH=$(ARCH) DEB_BUILD_MAINT_OPTIONS=hardening=+all \
               dpkg-buildflags --get $(1))
package: $(PACKAGE_DEPS)
	rm -f $(PACKAGE_BUILD)/balls_*.deb $(PACKAGE_BUILD)/balls-dbgsym_*.deb
	CFLAGS="$(call buildflags,CFLAGS) $(call buildflags,CPPFLAGS)" \
	CXXFLAGS="$(call buildflags,CXXFLAGS) $(call buildflags,CPPFLAGS)" \
	LDFLAGS="$(call buildflags,LDFLAGS)" \
	    cmake -S . -B $(PACKAGE_BUILD) $(PACKAGE_TOOLCHAIN) -DBALLS_TESTS=OFF \
	        -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian --pedantic --fail-on error,warning,pedantic $(PACKAGE_BUILD)/balls_*.deb \
	    $(PACKAGE_BUILD)/balls-dbgsym_*.deb

# The program and its driver file in $(WEB_BUILD), and the page that holds them, its scripts
# and its icon in one file, $(WEB_BUILD)/site/index.html: the folder to publish.
# WEB_OPTIONS=-DBALLS_WEB_FAULT_PAGES=ON adds the pages the tests load with a missing and a
# damaged driver file.
web: deps-web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release $(WEB_OPTIONS)
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The folder to publish: $(WEB_BUILD)/site, or a copy of it in DEST (make web-publish
# DEST=../pages), a folder that is new or empty.
web-publish: web
	@if [ -n "$(DEST)" ]; then \
	  if [ -e "$(DEST)" ] && [ -n "$$(ls -A "$(DEST)")" ]; then \
	    echo "make web-publish: $(DEST) is not empty"; exit 1; fi; \
	  mkdir -p "$(DEST)" && cp -p $(WEB_BUILD)/site/* "$(DEST)/"; fi; \
	echo "To publish: $${DEST:-$(WEB_BUILD)/site}/index.html, the page in one file"

# Serves the folder to publish, $(WEB_BUILD)/site, on this machine only, on port PORT
# (make web-run PORT=8000) or else a free one; HOST=0.0.0.0 shares it on the network.
PORT ?= 0
HOST ?= 127.0.0.1
web-run: web
	@exec python3 platform/web/serve.py $(WEB_BUILD)/site $(HOST) $(PORT)

# The sanitizer build stops at the first report; reports and leaks inside system libraries are
# suppressed by tests/asan.supp and tests/lsan.supp. It runs the soak with fewer frames and one
# bit flip per byte of the driver file, for time.
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:suppressions=$(CURDIR)/tests/asan.supp \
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
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DBALLS_FUZZ=ON -DBALLS_TESTS=OFF -DBALLS_WERROR=ON
	cmake --build $(FUZZ_BUILD) --target driver_fuzz -j $(JOBS)

# The replay for 32-bit x86 (no display, no PNG): the tests compare its frames with the
# normal build's.
I386_BUILD := build-i386
i386: deps-test
	cmake -S . -B $(I386_BUILD) -DCMAKE_TOOLCHAIN_FILE=tools/i386.cmake -DBALLS_HEADLESS=ON \
	    -DBALLS_PNG=OFF
	cmake --build $(I386_BUILD) -j $(JOBS) --target balls-trace

# Unit and end-to-end tests in the normal build, the same again with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzzer for a short while. Each step's output goes to
# build-test/logs/; the suite prints a line per step and a verdict (tests/suite.py).
SUITE := suite-format suite-i386 suite-package suite-arm64-package suite-web suite-build suite-tests \
         suite-asan-build suite-asan-tests suite-fuzz
test: deps-test
	@python3 tests/suite.py $(SUITE)

.PHONY: $(SUITE)
suite-format: format-check
suite-i386: i386
suite-package:
	$(MAKE) --no-print-directory package ARCH=$(NATIVE_ARCH)
suite-arm64-package:
	$(MAKE) --no-print-directory package ARCH=arm64
suite-web:
	$(MAKE) --no-print-directory web WEB_OPTIONS=-DBALLS_WEB_FAULT_PAGES=ON
suite-build:
	cmake -S . -B $(TEST_BUILD) -DBALLS_TESTS=ON -DBALLS_WERROR=ON \
	    -DBALLS_TRACE_32=$(CURDIR)/$(I386_BUILD)/balls-trace \
	    -DBALLS_ARM64_PACKAGE_DIR=$(CURDIR)/$(ARM64_PACKAGE_BUILD)
	cmake --build $(TEST_BUILD) -j $(JOBS)
# The test steps' JUnit reports, beside their logs, name the tests and cases that skipped.
junit = --output-junit $(CURDIR)/$(TEST_BUILD)/logs/$(1).xml --test-output-size-passed 1000000
suite-tests:
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS) $(call junit,tests)
suite-asan-build:
	cmake -S . -B build-asan -DBALLS_TESTS=ON -DBALLS_SANITIZE=ON -DBALLS_WERROR=ON
	cmake --build build-asan -j $(JOBS)
suite-asan-tests:
	$(SANITIZER_ENV) ctest --test-dir build-asan --output-on-failure -j $(JOBS) \
	    $(call junit,asan-tests)
suite-fuzz: fuzz-build
	$(call run_fuzzer,30)

fuzz: fuzz-build
	$(call run_fuzzer,$(FUZZ_TIME))

# Release build; prints the table of measured figures against their targets.
bench: deps-bench
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBALLS_TESTS=OFF -DBALLS_BENCH=ON
	cmake --build build-release -j $(JOBS)
	python3 bench/run_bench.py build-release

# The web page's download, first frame, pause and CPU against a blank page
# (docs/performance-web.md).
bench-web: deps-test
	$(MAKE) --no-print-directory web
	/usr/bin/python3 bench/web_bench.py $(WEB_BUILD)

clean:
	rm -rf $(BUILD) build-*
