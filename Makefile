# Two commands for a fresh machine: `make run` and `make test`.
BUILD        ?= build
BUILD_ASAN   ?= build-asan
BUILD_FUZZ   ?= build-fuzz
BUILD_BENCH  ?= build-bench
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 30
CMAKE_FLAGS  ?=
# `make install` puts Tavlin under PREFIX (bin/, share/); DESTDIR stages it.
PREFIX       ?= /usr/local

.PHONY: deps configure build run test test-asan bench fuzz fuzz-run format clean install package \
        check-install screenshots

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/src/app/tavlin

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package (CPack), as $(BUILD)/tavlin_VERSION-1_ARCH.deb.
package: build
	cmake --build $(BUILD) --target package

# An install into a throwaway prefix and the package, checked as a user would meet them.
check-install: package
	scripts/check-install $(BUILD)

# A picture of every window at 100 % and 200 %, under Xvfb: $(BUILD)/screenshots.
screenshots: configure
	BUILD=$(BUILD) scripts/screenshots $(BUILD)/screenshots

# The same test suite once more, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DTAVLIN_SANITIZE=ON -DTAVLIN_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_ASAN) -j$(JOBS)
	cd $(BUILD_ASAN) && \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# The core benchmarks, then the desktop program's run against the command line's, offscreen.
bench: deps
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DTAVLIN_GUI=ON -DTAVLIN_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_BENCH) -j$(JOBS) --target tavlin_bench tavlin_gui_bench
	$(BUILD_BENCH)/bench/tavlin_bench
	QT_QPA_PLATFORM=offscreen $(BUILD_BENCH)/bench/tavlin_gui_bench

# libFuzzer targets under ASan and UBSan, each run for FUZZ_SECONDS from its seed corpus.
fuzz: deps
	CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVLIN_FUZZ=ON \
	  -DTAVLIN_SANITIZE=ON -DTAVLIN_GUI=OFF -DTAVLIN_TESTS=OFF -DTAVLIN_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j$(JOBS)
	scripts/run-fuzzers $(BUILD_FUZZ)/fuzz $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_BENCH)
