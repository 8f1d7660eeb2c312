# The two commands of the README, plus the benchmarks.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps build run test bench clean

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

clean:
	rm -rf $(BUILD)
