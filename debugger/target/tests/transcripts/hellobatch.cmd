## Connect procedure of a batch run: configure the simulator target and start the program.
proc batchrun {
    simulatorconfig qp44c2
    go
}
target sim qp44sim "qp44sim -c2 -q prog.hex" batchrun
