## The requests reach the debugger through the debug unit's host I/O word.
proc batchrun {
    simulatorconfig qp44c2
    go
}
target sim qp44sim "qp44sim -c2 -q prog.hex" batchrun
