# make run  - install what is missing, build, start qelshell in this terminal
# make test - install what is missing, build, run every test (with a sanitizer build, an
#             optimised build and a short fuzzing run)
# make bench - the benchmarks beside tmux, a bare pseudo-terminal, GNU sum and tr
# make install [PREFIX=/usr/local] [DESTDIR=] - build, then install the programs, the manual,
#             the man pages and the README; make uninstall with the same values removes them

DEBIAN_PACKAGES := cmake g++ make pkg-config libvterm-dev libasound2-dev libncurses-dev libgtest-dev \
                   libbenchmark-dev clang libclang-rt-14-dev tmux python3 hyperfine \
                   groff-base man-db faketime
JOBS ?= $(shell nproc)
# Tests that drive real terminals and children run two at a time, whatever the machine.
TEST_JOBS ?= 2
BUILD := build
FUZZ_SECONDS ?= 10
PREFIX ?= /usr/local
# A prefix given as ~/... (quoted, or by a shell that leaves it) means the home directory.
INSTALL_PREFIX = $(patsubst ~%,$(HOME)%,$(PREFIX))

.PHONY: deps build run test unit-test sanitize-test release-test fuzz bench clean install uninstall

deps:
	@missing=""; \
	for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "These Debian packages are missing:$$missing"; \
	    echo "Install them with:  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

run: build
	@cd $(BUILD)/bin && if [ -x ./qelshell ]; then COMSPEC="$${COMSPEC:-$${SHELL:-/bin/sh}}" ./qelshell; else ./prepqel; fi

unit-test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(TEST_JOBS)

sanitize-test: deps
	cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON
	cmake --build build-san -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-san --output-on-failure -j$(TEST_JOBS) -LE e2e

# Every target links and the unit and scenario tests pass in an optimised build as well.
release-test: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j$(JOBS)
	ctest --test-dir build-release --output-on-failure -j$(TEST_JOBS) -LE e2e

fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j$(JOBS)
	@for f in build-fuzz/bin/fuzz_*; do \
	  echo "== $$f ($(FUZZ_SECONDS) s)"; \
	  mkdir -p build-fuzz/corpus/$$(basename $$f); \
	  log=build-fuzz/$$(basename $$f).log; \
	  if ! $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 -artifact_prefix=$(CURDIR)/build-fuzz/ \
	      $(CURDIR)/build-fuzz/corpus/$$(basename $$f) > $$log 2>&1; then tail -40 $$log; exit 1; fi; \
	  tail -1 $$log; \
	done

test: unit-test sanitize-test release-test fuzz

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(INSTALL_PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(INSTALL_PREFIX)" -P uninstall.cmake

bench: build
	bench/run.sh

clean:
	rm -rf $(BUILD) build-san build-release build-fuzz
