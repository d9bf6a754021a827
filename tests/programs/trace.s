; The trace switched by the program itself: TRACEON1 traces from the next instruction on, TRACEON3
; adds the status, enables and queue-pointer lines, TRACEOFF ends the trace. A register that holds
; the undefined value (A after the ldc below) is shown as dashes.
        .org 0x7FFF0000
start:  ajw -4
        ldc 2
        stl 0
loop:   ldl 0                   ; two rounds
        adc -1
        dup
        stl 0
        cj done
        j loop
done:   opr 5001                ; TRACEON1
        ldc 0xCCCCCCCC
        opr 5003                ; TRACEON3
        ldc 7
        stl 1
        opr 5000                ; TRACEOFF
        ldc 9
        opr 5015                ; EXIT_SERVER

        .boot start
