# The toolset's two everyday commands, and the benchmarks.
#   make run    install what is missing, build the debugger qp44run (optimised), start it on the demo dump in demo/
#   make run-gui  the same dump in the debugger's windows, the command console beside them (needs an X display)
#   make run-pwbmem  the memory map viewer on a generated map (needs an X display, as run-gui does)
#   make run-pwbmake  the project manager on a small example project (needs an X display, as run-gui does)
#   make test   install what is missing, build with the sanitizers (build/) and optimised (build-run/, the
#               tree the run commands use), run the tests on both
#   make bench  install what is missing, build optimised, run every benchmark
#   make fuzz   install what is missing (clang), build the fuzz targets, run each for FUZZ_SECONDS

JOBS ?= $(shell nproc)

.PHONY: run run-gui run-pwbmem run-pwbmake test bench fuzz deps configure

deps:
	scripts/install-deps

# The demo needs the debugger only: it is built optimised in a tree of its own (build-run), which
# is laid out as an installation root, so it is the debugger's QP44ROOT.
run: deps
	cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-run -j $(JOBS) --target qp44run
	cd demo && QP44ROOT=$(CURDIR)/build-run $(CURDIR)/build-run/bin/qp44run -c demo.in

# The windows: demo/gui.rc loads the dump and opens the code window on what to try, the command console
# and a memory window on the dump's code.
run-gui: deps
	cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-run -j $(JOBS) --target qp44run
	cd demo && QP44ROOT=$(CURDIR)/build-run $(CURDIR)/build-run/bin/qp44run -gui -i gui.rc

# The viewer in the same tree, on a map of a few segments, sections and symbols written by mkmap.
run-pwbmem: deps
	cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-run -j $(JOBS) --target pwbmem qp44mem mkmap
	mkdir -p build-run/demo
	build-run/test-bin/mkmap build-run/demo/demo.map
	QP44ROOT=$(CURDIR)/build-run $(CURDIR)/build-run/bin/pwbmem $(CURDIR)/build-run/demo/demo.map

# The project manager in the same tree, on the example project of demo/pwbmake (two programs of two
# sources each), written by the project model into build-run/demo/pwbmake when it is not there yet, so that
# what the user changed in it stays; the toolchain's programs are found on PATH as make finds them.
run-pwbmake: deps
	cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-run -j $(JOBS) --target pwbmake qp44o18 pwbscript qp44cc qp44libr
	mkdir -p build-run/demo/pwbmake
	cd build-run/demo/pwbmake && { [ -f board.mak ] || \
	    QP44ROOT=$(CURDIR)/build-run $(CURDIR)/build-run/test-bin/pwbscript < $(CURDIR)/demo/pwbmake/project.in > /dev/null; }
	cd build-run/demo/pwbmake && PATH=$(CURDIR)/build-run/bin:$$PATH QP44ROOT=$(CURDIR)/build-run \
	    $(CURDIR)/build-run/bin/pwbmake -open board.mak

# The tests run on both builds: every CTest case on the sanitizer build, and on the optimised build
# that the run commands make (the program users run) every case but those of RUN_TESTS_EXCLUDE (CTest's
# -LE/-E), which the sanitizer half already runs: the X11 window checks and the board differential's
# generated sequences, whose programs' unit tests and transcripts run here. The event model and the
# board differential's table of every command by every state of a run run in both; makediff's
# projects run here, a first range of them also in the sanitizer half. Both halves run, and the
# command fails when either fails.
RUN_TESTS_EXCLUDE ?= -LE x11 -E 'board-differential-[a-z]+-([0-9]|adjacent|cases)'
test: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQP44_SANITIZE=ON
	cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)
	cmake --build build-run -j $(JOBS)
	@status=0; \
	echo "== the sanitizer build (build/): every test"; \
	(cd build && ctest --output-on-failure -j $(JOBS)) || status=1; \
	echo "== the optimised build (build-run/): every test but $(RUN_TESTS_EXCLUDE)"; \
	(cd build-run && ctest --output-on-failure -j $(JOBS) $(RUN_TESTS_EXCLUDE)) || status=1; \
	exit $$status

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP44_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bench/run-all build-bench

# The libFuzzer targets under fuzz/, built with clang in their own tree; FUZZ_SECONDS per target
# (default 60), FUZZ_JOBS targets at a time (default 1). Fuzzing is never part of `make test`; each
# target's seed inputs are (CTest cases fuzz-seeds:<target> in both of its builds).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz:
	scripts/install-deps fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQP44_FUZZ=ON \
	      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run build-fuzz
