# Front door: `make run` builds and opens the game (its service runs inside it);
# `make test` builds and runs every test. Both install what is missing first: `make run`
# only what building and playing need, `make test` the test tools as well.

BUILD      ?= build
ASAN_BUILD ?= build-asan
WEB_BUILD  ?= build-web
WEB_PORT   ?= 8766
JOBS       ?= $(shell nproc)
PORT       ?= 8765
CMAKE_ARGS ?=

.PHONY: all deps deps-test build run test test-asan test-long web web-build run-web fuzz fuzz-server bench bench-server screenshots clean

all: build

deps:
	@bash scripts/install-deps.sh

deps-test:
	@bash scripts/install-deps.sh --test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

# The game, the server and what they need: the tests and benchmarks are out of `all`, built by
# `make test` and `make bench` (TEST_TARGETS).
build: deps $(BUILD)/build.ninja
	ninja -C $(BUILD) -j $(JOBS)

# The benchmarks are built with the tests, so that a change that breaks one shows at once.
TEST_TARGETS = all tests/all $$([ -d $(BUILD)/bench ] && echo bench/all)

run: build
	$(BUILD)/tamble-reversi

.PHONY: run-server package

# The service server on its own on 127.0.0.1:$(PORT), and the game pointed at it.
run-server: build
	@bash scripts/run-local.sh $(BUILD) $(PORT)

# The Debian package, in $(BUILD), checked by lintian when it is installed: an error fails.
package: build
	cd $(BUILD) && cpack --config CPackConfig.cmake
	@if command -v lintian > /dev/null; then \
	  deb=$$(ls -t $(BUILD)/tamble-reversi_*.deb | head -n1); \
	  echo "lintian $$deb"; lintian --fail-on error --info "$$deb"; \
	else echo "lintian is not installed: the package is not checked"; fi

# A build folder first configured by `make run` has no tests yet: configure it again now
# that the test tools are there.
test: deps-test $(BUILD)/build.ninja
	@[ -f $(BUILD)/tests/CTestTestfile.cmake ] || cmake -S . -B $(BUILD)
	ninja -C $(BUILD) -j $(JOBS) $(TEST_TARGETS)
	@$(MAKE) --no-print-directory web-build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 300

# The browser build: the game as wasm32-wasi with the page and its host, laid out under
# $(WEB_BUILD)/www as the server serves it. The pictures and sounds are those of $(BUILD).
web: deps-test $(BUILD)/build.ninja web-build

web-build:
	ninja -C $(BUILD) -j $(JOBS) tr_assets halvern-server
	@[ -f $(WEB_BUILD)/build.ninja ] || cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/wasm32-wasi.cmake) -DTR_ASSETS_FROM=$(abspath $(BUILD)) $(CMAKE_ARGS)
	ninja -C $(WEB_BUILD) -j $(JOBS)

# Builds the browser game, serves it with halvern-server on loopback and prints the address.
run-web: web
	@bash scripts/run-web.sh $(BUILD) $(WEB_BUILD) $(WEB_PORT)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer. The pictures and
# sounds are those of $(BUILD) (made there if missing), not made a second time.
test-asan: deps-test $(BUILD)/build.ninja
	ninja -C $(BUILD) -j $(JOBS) tr_assets
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTR_SANITIZE=ON -DTR_BENCH=OFF \
	  -DTR_ASSETS_FROM=$(abspath $(BUILD))
	ninja -C $(ASAN_BUILD) -j $(JOBS) all tests/all
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest -j $(JOBS) --output-on-failure --timeout 600 -E 'e2e'

# The robustness loops at full length (1,000 kills of a saving and of a merging copy, 200
# pairs of copies started at once on one folder, 1,000 games in one process, 500 SIGTERMs of
# the server and 2,000 stops of the built-in service under connecting clients), with their
# figures.
test-long: deps-test $(BUILD)/build.ninja
	@[ -f $(BUILD)/tests/CTestTestfile.cmake ] || cmake -S . -B $(BUILD)
	ninja -C $(BUILD) -j $(JOBS) tr_assets test_platform test_flows test_server
	TR_LONG_TESTS=1 $(BUILD)/tests/test_platform --gtest_filter='PrefStoreDurability.*'
	TR_LONG_TESTS=1 $(BUILD)/tests/server/test_server --gtest_filter='StopUnderLoad.*'
	TR_LONG_TESTS=1 $(BUILD)/tests/test_flows --gtest_filter='ProgressEdgesLong.*:LongRun.*'

# libFuzzer runs of every fuzz target (clang), FUZZ_SECONDS each, from the committed corpus
# and the generated seeds (a 60,000-level value, megabyte strings, ill-formed UTF-8: libFuzzer's
# own mutations keep inputs short and never get there), inputs up to 1.2 MB.
FUZZ_SECONDS ?= 60
fuzz: deps-test
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTR_FUZZ=ON -DTR_BENCH=OFF
	ninja -C build-fuzz -j $(JOBS) fuzz_seeds $$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp//')
	@for f in tests/fuzz/fuzz_*.cpp; do n=$$(basename $$f .cpp); c=$${n#fuzz_}; s=build-fuzz/tests/fuzz/seeds/$$c; \
	  mkdir -p build-fuzz/corpus/$$n $$s; build-fuzz/tests/fuzz/$$n -max_total_time=$(FUZZ_SECONDS) -max_len=1200000 \
	  -rss_limit_mb=4096 -timeout=60 build-fuzz/corpus/$$n tests/fuzz/corpus/$$c $$s || exit 1; done

# The server's fuzz targets alone, FUZZ_SHORT_SECONDS each from a fixed seed: they build from
# the server's sources only, so CI runs them on every landing.
FUZZ_SHORT_SECONDS ?= 20
fuzz-server: deps-test
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTR_FUZZ=ON -DTR_BENCH=OFF
	ninja -C build-fuzz -j $(JOBS) fuzz_server_request fuzz_server_admin
	@for n in fuzz_server_request fuzz_server_admin; do c=tests/fuzz/corpus/$${n#fuzz_}; mkdir -p build-fuzz/corpus/$$n; \
	  build-fuzz/tests/fuzz/$$n -seed=1 -max_total_time=$(FUZZ_SHORT_SECONDS) -print_final_stats=1 build-fuzz/corpus/$$n $$c \
	  >build-fuzz/$$n.log 2>&1 || { tail -40 build-fuzz/$$n.log; exit 1; }; \
	  echo "$$n: $$(grep -h 'stat::number_of_executed_units' build-fuzz/$$n.log)"; done

bench: deps-test $(BUILD)/build.ninja
	@[ -d $(BUILD)/bench ] || cmake -S . -B $(BUILD)
	ninja -C $(BUILD) -j $(JOBS) all bench/all
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" --benchmark_min_time=0.2; done

# halvern-server under load and faults (thousands of connections; see server/README.md).
bench-server: build
	python3 bench/server_load.py $(BUILD)/halvern-server
	python3 bench/server_http.py $(BUILD)/halvern-server

screenshots: build
	bash scripts/screenshots.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD)
