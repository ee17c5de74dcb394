# The two README commands are `make run` and `make test`; the rest are their steps.
SHELL := /bin/bash
BUILD := build
NATIVE_BUILD := $(BUILD)/native
JOBS ?= $(shell nproc)

.PHONY: deps build page native run test lint test-native test-page test-browser bench dev clean

deps:
	@scripts/deps.sh

page: deps
	@cd page && npm run --silent build

native: deps page
	@cmake -S native -B $(NATIVE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -Wno-dev >/dev/null
	@cmake --build $(NATIVE_BUILD) -j$(JOBS) -- --no-print-directory

build: page native

run: build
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
