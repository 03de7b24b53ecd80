# The two set-up commands: `make run` builds and runs the intro, `make test`
# builds and runs every test. Both install missing Debian packages first.
# `make run ARGS=--window` passes options to the intro.

BUILD ?= build
# The browser build: its CMake build and the folder the page is served from.
WEB_BUILD ?= build-emscripten
WEB ?= build-web
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
PORTABLE_BUILD ?= build-portable
JOBS ?= $(shell nproc)
# Warnings fail the build (the tree has none with gcc or clang);
# WERROR=OFF for a compiler that warns about more.
WERROR ?= ON
# The threaded parts: the music player and its cue, the text lines the cue
# drives, the frame loop, the frame pool and the frames its threads draw.
TSAN_TESTS = music_player_test music_sync_test music_intro_test typewriter_test frame_loop_test record_writer_test \
  base_band_pool_test scene_threads_test frames_test
# The pictures of the rasterizer and the scene, for the portable paths.
PORTABLE_TESTS = scene_golden_test scene_render_test raster_triangle_test raster_fill_test raster_scan_test \
  raster_property_test raster_large_test raster_bilinear_test raster_strip_test world_ring_test raster_band_test frames_test

.PHONY: run test deps build build-asan tsan portable unit bench clean web web-test

run: build
	cd $(BUILD) && ./silent-orbit $(ARGS)

# Unit tests in parallel, the same under the sanitizers, then the end-to-end
# tests one at a time (each paces a real display at 20 frames per second),
# the quit test again with the sanitizers (a clean end exits 0 there too),
# then the threaded parts under ThreadSanitizer, then the portable paths,
# then the browser build in headless Chromium.
test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit
	cd $(BUILD) && ctest --output-on-failure -L e2e
	cd $(ASAN_BUILD) && ctest --output-on-failure -R '^e2e\.quit_e2e$$'
	$(MAKE) tsan
	$(MAKE) portable
	$(MAKE) web-test

# The package set of tools/install_deps.sh; a target's own value holds for
# everything it builds first.
DEPS_SET = run
test: DEPS_SET = test
tsan: DEPS_SET = test
portable: DEPS_SET = test
bench: DEPS_SET = bench
web: DEPS_SET = web
web-test: DEPS_SET = test
package: DEPS_SET = package

deps:
	@bash tools/install_deps.sh $(DEPS_SET)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSILENT_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSILENT_SANITIZE=ON -DSILENT_BENCH=OFF -DSILENT_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# ThreadSanitizer (clang): the threaded parts' tests, then a few seconds of
# the real intro. Any report fails.
tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSILENT_TSAN=ON -DSILENT_BENCH=OFF -DSILENT_WERROR=$(WERROR)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target silent-orbit $(TSAN_TESTS)
	status=0; for t in $(TSAN_TESTS); do $(TSAN_BUILD)/tests/$$t || status=1; done; \
	  bash tests/tsan/intro_run.sh $(TSAN_BUILD)/silent-orbit || status=1; \
	  bash tests/tsan/intro_run.sh $(TSAN_BUILD)/silent-orbit 4 --window --resolution=640x400 --threads=4 || status=1; \
	  exit $$status

# The plain C++ twins of the SSE2 code, as a target without SSE2 runs them:
# the picture tests, with a float-to-integer conversion out of range
# (undefined, and a trap in WebAssembly) an error.
portable: deps
	cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=Release -DSILENT_PORTABLE=ON -DSILENT_BENCH=OFF \
	  -DSILENT_WERROR=$(WERROR) "-DCMAKE_CXX_FLAGS=-fsanitize=undefined,float-cast-overflow -fno-sanitize-recover=all"
	cmake --build $(PORTABLE_BUILD) -j $(JOBS) --target $(PORTABLE_TESTS)
	status=0; for t in $(PORTABLE_TESTS); do $(PORTABLE_BUILD)/tests/$$t || status=1; done; exit $$status

# The browser build: emscripten, with the native build's web_assets making
# its pictures, cues and music. Debian's emscripten finds its Node.js modules
# (acorn) in Debian's folder, whichever Node.js runs it.
WEB_ENV = NODE_PATH=/usr/share/nodejs
web: build
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DSILENT_WERROR=$(WERROR) \
	  -DSILENT_WEB_ASSETS=$(abspath $(BUILD))/web_assets -DSILENT_WEB_OUT=$(abspath $(WEB))
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The page in headless Chromium, against the native program's frames.
web-test: web
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	SILENT_WEB_DIR=$(abspath $(WEB)) SILENT_NATIVE=$(abspath $(BUILD))/silent-orbit node --test tests/web/

bench: build
	for b in $(BUILD)/bench/*_bench; do $$b; done

# The .deb lands in $(BUILD)/, e.g. silent-orbit_1.0.0_amd64.deb.
.PHONY: package
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(PORTABLE_BUILD) $(WEB_BUILD) $(WEB)
