## The program reads its console lines from the debugger's standard input: a last line without its newline keeps its characters.
proc batchrun {
    simulatorconfig qp44c2
    go
}
target sim qp44sim "qp44sim -c2 -q prog.hex" batchrun
