# The two set-up commands: `make run` builds and runs the intro, `make test`
# builds and runs every test. Both install missing Debian packages first.

BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: run test deps build build-asan unit bench clean

run: build
	cd $(BUILD) && ./silent-orbit

# Unit tests in parallel, the same under the sanitizers, then the end-to-end
# tests one at a time (each paces a real display at 20 frames per second).
test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit
	cd $(BUILD) && ctest --output-on-failure -L e2e

# The package set of tools/install_deps.sh; a target's own value holds for
# everything it builds first.
DEPS_SET = run
test: DEPS_SET = test
bench: DEPS_SET = bench
package: DEPS_SET = package

deps:
	@bash tools/install_deps.sh $(DEPS_SET)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSILENT_SANITIZE=ON -DSILENT_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

bench: build
	for b in $(BUILD)/bench/*_bench; do $$b; done

# The .deb lands in $(BUILD)/, e.g. silent-orbit_1.0.0_amd64.deb.
.PHONY: package
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
