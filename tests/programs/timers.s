; Timers: after sttimer a process waits with tin for a time 5 ticks ahead and prints the ticks that
; passed (6: it wakes when its clock is after that time); a tin with a past time continues at once
; (0); one with the current time waits one tick (1). Then a low-priority process started with runp
; counts its clock over about 800 instructions while high priority is idle: one low tick per 64
; high ticks (1).
        .equ TRACE, 0           ; 8 turns the scheduler trace on (opr 5000 + TRACE)
        .equ LOW, 0x80020000    ; the low-priority process's workspace

        .org 0x7FFF0000
start:  ajw -16
        opr 5000 + TRACE
        ldc 0
        sttimer
        ldtimer
        stl 0
        ldl 0
        adc 5
        tin
        ldtimer
        ldl 0
        diff
        call printnumber
        ldtimer
        stl 0
        ldl 0
        adc -3
        tin
        ldtimer
        ldl 0
        diff
        call printnumber
        ldtimer
        stl 0
        ldl 0
        tin
        ldtimer
        ldl 0
        diff
        call printnumber
        ldc low - here
        ldpi
here:   ldc LOW
        stnl -1                 ; the low process's iptr slot
        ldc LOW + 1
        runp
        stopp

low:    ajw -16
        ldtimer
        stl 0
        ldc 130
        stl 1
busy:   ldl 1
        adc -1
        dup
        stl 1
        eqc 0
        cj busy
        ldtimer
        ldl 0
        diff
        call printnumber
        opr 5015                ; EXIT_SERVER

        .include "printnumber.s"

        .boot start
