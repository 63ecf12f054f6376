# Bramlyne Native: the two commands are `make run` and `make test`.
# Both install what is missing on a fresh Debian 12 machine, then build.

SHELL := /bin/bash
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# The development chat server's loopback origin, built in as the default server.
DEV_PORT ?= 3210
DEV_ORIGIN := http://127.0.0.1:$(DEV_PORT)
CMAKE_FLAGS ?=
# A publisher key (PEM file) makes a build that installs updates signed with it. Without one
# this is a test build: the test suites hand it a key they make for each run.
UPDATE_PUBLIC_KEY ?=
UPDATE_KEY_FLAGS := $(if $(UPDATE_PUBLIC_KEY),-DBRAMLYNE_UPDATE_PUBLIC_KEY=$(abspath $(UPDATE_PUBLIC_KEY)) -DBRAMLYNE_UPDATE_TEST_KEY_FROM_ENV=OFF,-DBRAMLYNE_UPDATE_PUBLIC_KEY= -DBRAMLYNE_UPDATE_TEST_KEY_FROM_ENV=ON)
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: all deps web host build run test test-cpp test-web test-host lint fuzz bench clean

all: build

deps:
	@bash scripts/setup.sh

web: deps
	node web/build.mjs

CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBRAMLYNE_DEFAULT_SERVER_URL=$(DEV_ORIGIN) -DBRAMLYNE_WERROR=$(WERROR) $(UPDATE_KEY_FLAGS) $(CMAKE_FLAGS) > /dev/null

host: web
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: host

# Only what it runs (the web client and the executable, not the tests and benchmarks), with
# the build's output in a log that is shown when the build fails.
RUN_LOG = $(BUILD_DIR)/run-build.log
run: deps
	@echo "run: building the web client and BramlyneNative (log: $(RUN_LOG))"
	@node web/build.mjs
	@mkdir -p $(BUILD_DIR)
	@$(CONFIGURE) 2> $(RUN_LOG) || { cat $(RUN_LOG) >&2; exit 1; }
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target BramlyneNative >> $(RUN_LOG) 2>&1 \
	  || { tail -40 $(RUN_LOG) >&2; echo "run: the build failed; the whole log is $(RUN_LOG)" >&2; exit 1; }
	@bash scripts/run.sh $(BUILD_DIR) $(DEV_PORT)

lint: deps
	npx eslint web devserver tests
	node scripts/check-markup.mjs
	node scripts/check-layers.mjs

test-cpp: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-web: build
	node scripts/timed.mjs "browser suite" node --test --test-concurrency=4 tests/web/

test-host: build
	BRAMLYNE_HOST_SUITE_COMPLETE=1 node scripts/timed.mjs "host suite" bash tests/host/run.sh $(BUILD_DIR)

fuzz: build
	bash scripts/fuzz.sh $(BUILD_DIR)

test: lint test-cpp fuzz test-web test-host

bench: build
	bash bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) dist
