# The toolset's two everyday commands, and the benchmarks.
#   make test   install what is missing, build with the sanitizers, run every test
#   make bench  install what is missing, build optimised, run every benchmark

JOBS ?= $(shell nproc)

.PHONY: test bench deps configure

deps:
	scripts/install-deps

test: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQP44_SANITIZE=ON
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP44_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bench/run-all build-bench
