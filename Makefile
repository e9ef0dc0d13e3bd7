# Two entry points: `make run` builds and starts the program, `make test` builds and runs every test.
RELEASE_DIR := build/release
TEST_DIR    := build/test
BENCH_DIR   := build/bench
PACKAGE_DIR := build/package
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: deps run test bench package format format-check lint fuzz

deps:
	@bash scripts/install-deps.sh

run: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSITEKEYS_TESTS=OFF
	cmake --build $(RELEASE_DIR) --target sitekeys -j $(JOBS)
	./$(RELEASE_DIR)/app/sitekeys

# In CI (CI=true) every compiler warning is an error.
test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSITEKEYS_SANITIZE=ON \
		-DSITEKEYS_WERROR=$(if $(filter true,$(CI)),ON,OFF)
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure --timeout 300 -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSITEKEYS_TESTS=OFF -DSITEKEYS_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	./$(BENCH_DIR)/bench/sitekeys_bench
	./$(BENCH_DIR)/bench/sitekeys_memory
	./$(BENCH_DIR)/bench/sitekeys_farm
	./$(BENCH_DIR)/bench/sitekeys_clifarm
	./$(BENCH_DIR)/bench/sitekeys_parallel
	./$(BENCH_DIR)/bench/sitekeys_historybench
	./$(BENCH_DIR)/bench/sitekeys_renderbench
	./$(BENCH_DIR)/bench/sitekeys_network
	./$(BENCH_DIR)/bench/sitekeys_operators
	./$(BENCH_DIR)/bench/sitekeys_table

package: deps
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSITEKEYS_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails on any tracked source that `make format` would change.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# The naming check over the test build's compile commands (and the sources it generates).
lint: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSITEKEYS_SANITIZE=ON
	cmake --build $(TEST_DIR) --target sitekeys_match -j $(JOBS)
	bash scripts/lint.sh $(TEST_DIR)

# Every libFuzzer target (clang, build/fuzz/) for FUZZ_SECONDS each, from its seeds in fuzz/seeds/.
fuzz: deps
	bash scripts/fuzz.sh $(FUZZ_SECONDS)
