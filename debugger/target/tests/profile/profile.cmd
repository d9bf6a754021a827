## The simulator target of a profiled run: `qp44run -i profile.cmd -t sim -p loop.lku`.
target sim qp44sim "qp44sim -c2 -q prog.hex" "simulatorconfig qp44c2"
