## Connect procedure of a batch run that waits for the stop itself.
proc batchrun {
    simulatorconfig qp44c2
    go
    w = wait
    write "wait ended by userbreak:" (w == userbreak)
    quit 3
}
target sim qp44sim "qp44sim -c2 -q prog.hex" batchrun
