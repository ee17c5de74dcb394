# The two README commands are `make run` and `make test`; the rest are their steps.
SHELL := /bin/bash
BUILD := build
NATIVE_BUILD := $(BUILD)/native
JOBS ?= $(shell nproc)

.PHONY: deps configure build page native run test lint test-native test-page test-browser bench dev clean

deps:
	@scripts/deps.sh

# The page is built again only when what it is built from changed: everything its type check
# reads, its entry page, its packages (the lock file) and the system faces it embeds. A page built
# again for nothing gave the program new assets, and so a new link of every binary.
PAGE_INPUTS := $(shell find page/src page/public page/types page/e2e page/bench -type f 2>/dev/null) \
  page/index.html page/package.json page/package-lock.json page/tsconfig.json $(wildcard page/*.config.ts) \
  $(wildcard /usr/share/fonts/truetype/freefont/FreeMono*.ttf /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf)
PAGE_BUILT := page/dist/index.html

page: deps $(PAGE_BUILT)

$(PAGE_BUILT): $(PAGE_INPUTS) | deps
	@cd page && npm run --silent build
	@touch $@

# Configured once; the build configures again by itself when the CMake files change.
configure: deps
	@[[ -f $(NATIVE_BUILD)/Makefile ]] || cmake -S native -B $(NATIVE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -Wno-dev >/dev/null

native: configure page
	@cmake --build $(NATIVE_BUILD) -j$(JOBS) -- --no-print-directory

build: page native

# Only the program (and the web extension it loads): the tests and benches are built by their targets.
run: configure page
	@cmake --build $(NATIVE_BUILD) -j$(JOBS) --target vorlandine -- --no-print-directory
	@$(NATIVE_BUILD)/vorlandine

# The page's floors and lint: the pure modules type-checked without the DOM, then ESLint.
lint: deps
	@cd page && npm run --silent lint

# Tier 1: the host's GoogleTest suite.
test-native: native
	@cd $(NATIVE_BUILD) && ctest --output-on-failure -j$(JOBS)

# Tier 2: the page's pure modules and logic.
test-page: deps
	@cd page && npx vitest run

# Tier 3: the built page in Debian's Chromium.
test-browser: page
	@cd page && npx vitest run --config vitest.browser.config.ts

test: build lint test-native test-page test-browser

# Both halves run to their end; a failure in one is reported after the other has run.
bench: build
	@status=0; (cd page && npm run --silent bench) || status=1; scripts/native-bench.sh $(NATIVE_BUILD) || status=1; exit $$status

# The page alone, in a browser, on the in-memory development host.
dev: deps
	@cd page && npx vite

clean:
	rm -rf $(BUILD) page/dist
