# The toolset's two everyday commands, and the benchmarks.
#   make run    install what is missing, build, start the debugger qp44run on the demo dump in demo/
#   make test   install what is missing, build with the sanitizers, run every test
#   make bench  install what is missing, build optimised, run every benchmark

JOBS ?= $(shell nproc)

.PHONY: run test bench deps configure

deps:
	scripts/install-deps

# The build tree is laid out as an installation root, so it is the debugger's QP44ROOT.
run: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQP44_SANITIZE=ON
	cmake --build build -j $(JOBS)
	cd demo && QP44ROOT=$(CURDIR)/build $(CURDIR)/build/bin/qp44run -c demo.in

test: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQP44_SANITIZE=ON
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP44_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bench/run-all build-bench
