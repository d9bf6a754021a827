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

; printnumber: prints A in decimal and a newline
printnumber:
        ajw -8
        ldl 9
        stl 0
        ldc 1000000000
        stl 1
        ldc 0
        stl 2
pdigit: ldl 0
        ldl 1
        div
        ldc 10
        rem
        dup
        ldl 2
        or
        ldl 1
        eqc 1
        or
        cj pskip
        ldc 1
        stl 2
        adc 48
        stl 3
        ldc 1
        ldlp 3
        opr 5012
        j pafter
pskip:  stl 3
pafter: ldl 1
        ldc 10
        div
        dup
        stl 1
        cj pdone
        j pdigit
pdone:  ldc 10
        stl 3
        ldc 1
        ldlp 3
        opr 5012
        ajw 8
        ret

        .boot start
