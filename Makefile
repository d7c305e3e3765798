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

.PHONY: deps configure build run test test-asan bench fuzz fuzz-run format check-format clean \
        install uninstall package check-install screenshots reliability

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

# Removes what the last `make install` from $(BUILD) put in place, as its
# install manifest lists it (its last line has no line end), and the folders of
# Tavlin's own it leaves empty.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || \
	  { echo "make uninstall: $(BUILD)/install_manifest.txt is missing: nothing was installed from $(BUILD)" >&2; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do \
	  rm -f "$$file" && echo "removed $$file"; \
	  case "$$(dirname "$$file")" in */tavlin) rmdir "$$(dirname "$$file")" 2>/dev/null || true ;; esac; \
	done < $(BUILD)/install_manifest.txt

# The Debian package, built from debian/ by dpkg-buildpackage in a copy of the
# tree: $(BUILD)/tavlin_VERSION_ARCH.deb (VERSION as debian/changelog has it).
package: deps
	JOBS=$(JOBS) scripts/build-package $(BUILD)

# An install into a throwaway prefix and the package, checked as a user and a
# packager would meet them.
check-install: build package
	JOBS=$(JOBS) scripts/check-install $(BUILD)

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

# Recover's reliability on simulated tapes: every family of damage against Start, then a
# million records through random channels binned by their stated chance of being wrong
# (beside the rule "the checksum matches", and two takes fused), as a table and a PNG.
RELIABILITY_RECORDS ?= 1000000
reliability: deps
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DTAVLIN_GUI=ON -DTAVLIN_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_BENCH) -j$(JOBS) --target tavlin_recover_reliability tavlin_reliability_plot
	$(BUILD_BENCH)/bench/tavlin_recover_reliability families --start
	$(BUILD_BENCH)/bench/tavlin_recover_reliability table --records $(RELIABILITY_RECORDS) \
	  --tsv $(BUILD_BENCH)/reliability.tsv
	$(BUILD_BENCH)/bench/tavlin_reliability_plot $(BUILD_BENCH)/reliability.tsv \
	  $(BUILD_BENCH)/reliability.png
	@echo "table: $(BUILD_BENCH)/reliability.tsv, plot: $(BUILD_BENCH)/reliability.png"

# libFuzzer targets under ASan and UBSan, each run for FUZZ_SECONDS from its seed corpus;
# what they find stays in $(BUILD_FUZZ)/findings.
fuzz: deps
	CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVLIN_FUZZ=ON \
	  -DTAVLIN_SANITIZE=ON -DTAVLIN_GUI=OFF -DTAVLIN_TESTS=OFF -DTAVLIN_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j$(JOBS)
	scripts/run-fuzzers $(BUILD_FUZZ)/fuzz $(FUZZ_SECONDS) $(BUILD_FUZZ)/findings

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails, naming each file and line, where a tracked source drifts from .clang-format.
check-format: deps
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_BENCH)
