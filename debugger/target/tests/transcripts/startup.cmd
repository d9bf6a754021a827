## A user's start-up file: the simulator target that `qp44run -t sim` connects to.
target sim qp44sim "qp44sim -c2 -q prog.hex" "simulatorconfig qp44c2"
