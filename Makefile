# The two commands of the README, plus the benchmarks.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps build run test bench sanitize clean

deps:
	scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/stage && ./velmora

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark at 100,000 and 1,000,000 documents, then how each figure moved;
# other numbers with BENCH_SIZES="100000 200000".
bench: build
	bench/run-all.sh $(abspath $(BUILD)) $(BENCH_SIZES)

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build
# folder; not part of CI. The sanitizers slow the tests several times, hence the
# longer timeouts, ctest's and QtTest's own for one test function. Leaks are not
# reported: the embedded server and Qt keep memory to the end of the process on purpose.
ASAN_BUILD ?= build-asan
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer
sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE_FLAGS)" \
	  -DVELMORA_TEST_TIMEOUT=3000
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  QTEST_FUNCTION_TIMEOUT=2700000 \
	  ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
