## A `when` statement for the exit takes the place of "exit(7)"; the debugger still ends with 7.
proc batchrun {
    simulatorconfig qp44c2
    when (exit) { write "when of exit:" (exitval) }
    go
}
target sim qp44sim "qp44sim -c2 -q prog.hex" batchrun
