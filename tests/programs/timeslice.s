; Timeslicing by instruction: two low-priority processes each print their letter three times,
; calling timeslice after each, so they alternate (ABABAB); then each prints its lower-case letter
; three times without it and runs to its end (aaabbb). Both end on one endp block, whose successor
; ends the run.
        .equ TRACE, 0           ; 8 turns the scheduler trace on (opr 5000 + TRACE)
        .equ PA, 0x80020000     ; the two processes' workspaces
        .equ PB, 0x80021000
        .equ JOIN, 0x80002000

        .org 0x7FFF0000
start:  ajw -16
        opr 5000 + TRACE
        ldc joined
        ldc JOIN
        stnl 0
        ldc 2
        ldc JOIN
        stnl 1
        ldc 65                  ; A
        ldc PA
        stnl 1                  ; each process's letter in its workspace word 1
        ldc 66                  ; B
        ldc PB
        stnl 1
        ldc worker - h1
        ldpi
h1:     ldc PA
        stnl -1
        ldc worker - h2
        ldpi
h2:     ldc PB
        stnl -1
        ldc PA + 1
        runp
        ldc PB + 1
        runp
        stopp

worker: ldc 3
        stl 2
upper:  ldc 1
        ldlp 1
        opr 5012
        timeslice
        ldl 2
        adc -1
        dup
        stl 2
        cj lower
        j upper
lower:  ldl 1
        adc 32
        stl 1
        ldc 3
        stl 2
again:  ldc 1
        ldlp 1
        opr 5012
        ldl 2
        adc -1
        dup
        stl 2
        cj over
        j again
over:   ldc JOIN
        endp

joined: ldc 1
        ldc newline
        opr 5012
        opr 5015                ; EXIT_SERVER
newline: .ascii "\n"

        .boot start
