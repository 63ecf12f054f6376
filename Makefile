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
# Browser test files run side by side: half the cores (at least one), so a shared or busy
# machine keeps room for the pages' own work.
WEB_JOBS ?= $(shell n=$$(( $$(nproc) / 2 )); [ $$n -ge 1 ] && echo $$n || echo 1)
# A test file still running after this long has hung: it fails instead of holding the run
# (10 minutes, stretched by BRAMLYNE_TEST_TIMEOUT_SCALE as every wait of the suites is).
TEST_FILE_LIMIT_MS ?= $(shell awk -v s="$${BRAMLYNE_TEST_TIMEOUT_SCALE:-1}" 'BEGIN { if (s + 0 <= 0) s = 1; printf "%d", 600000 * s }')
# Each suite's log, TAP record and per-file times; `make test` writes its summary there too.
REPORT_DIR ?= $(BUILD_DIR)/test-logs
NODE_TEST_REPORT = --test-timeout=$(TEST_FILE_LIMIT_MS) --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination=$(REPORT_DIR)/$(1).tap \
  --test-reporter=./scripts/test-files-reporter.mjs --test-reporter-destination=$(REPORT_DIR)/$(1).files

.PHONY: all deps web host build run test test-cpp test-web test-host lint fuzz bench clean \
  run-lint run-cpp run-fuzz run-web run-host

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

# Each check has a public target that installs and builds first and a run-* target that only
# runs it; `make test` builds once, then runs every suite even when an earlier one failed.
lint: deps
	@$(MAKE) --no-print-directory run-lint

test-cpp: build
	@$(MAKE) --no-print-directory run-cpp

fuzz: build
	@$(MAKE) --no-print-directory run-fuzz

test-web: build
	@$(MAKE) --no-print-directory run-web

test-host: build
	@$(MAKE) --no-print-directory run-host

# The suites run side by side: the browser suite keeps the processor busy while the host suite
# mostly waits on its one display, so together they take about as long as the longer of them.
test: build
	@node scripts/test-report.mjs --dir $(REPORT_DIR) --together \
	  "lint=$(MAKE) --no-print-directory run-lint" \
	  "cpp=$(MAKE) --no-print-directory run-cpp" \
	  "fuzz=$(MAKE) --no-print-directory run-fuzz" \
	  "web=$(MAKE) --no-print-directory run-web" \
	  "host=$(MAKE) --no-print-directory run-host"

run-lint:
	npx eslint web devserver tests scripts
	node scripts/check-markup.mjs
	node scripts/check-layers.mjs
	bash scripts/check-format.sh
	appstreamcli validate --no-net --strict packaging/com.bramlyne.native.metainfo.xml

run-cpp:
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run-fuzz:
	bash scripts/fuzz.sh $(BUILD_DIR)

run-web:
	@mkdir -p $(REPORT_DIR)
	bash scripts/offline.sh node scripts/timed.mjs "browser suite" node scripts/run-web-tests.mjs --concurrency $(WEB_JOBS) \
	  --timeout $(TEST_FILE_LIMIT_MS) --tap $(REPORT_DIR)/web.tap --files $(REPORT_DIR)/web.files tests/web/

run-host:
	@mkdir -p $(REPORT_DIR)
	BRAMLYNE_HOST_SUITE_COMPLETE=1 HOST_TEST_ARGS="$(call NODE_TEST_REPORT,host)" \
	  node scripts/timed.mjs "host suite" bash tests/host/run.sh $(BUILD_DIR)

bench: build
	bash bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) dist
