; A write into the program's own ROM: a simulation error.
        .org 0x7FFE0000
start:  ldc 1
        ldc start
        stnl 0
spin:   j spin
        .boot start
