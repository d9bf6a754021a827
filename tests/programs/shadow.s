; Shadow registers: a low-priority process spins until high priority, woken by its timer, stores
; the low priority's registers with stshadow, changes the saved iptr and A in memory and loads them
; back with ldshadow. The low process resumes where it was sent, with A = 42, and prints it.
        .equ LOW, 0x80020000    ; the low process's workspace
        .equ BLOCK, 0x80003000  ; the 11-word shadow block

        .org 0x7FFF0000
start:  ajw -16
        ldc 0
        sttimer
        ldc low - here
        ldpi
here:   ldc LOW
        stnl -1
        ldc LOW + 1
        runp
        ldtimer
        adc 3
        tin                     ; the low process runs meanwhile
        ldc BLOCK
        ldc 1
        ldc 7                   ; enables, status, W, I, A, B, C
        stshadow
        ldc changed
        ldc BLOCK
        stnl 3
        ldc 42
        ldc BLOCK
        stnl 4
        ldc BLOCK
        ldc 1
        ldc 6                   ; status, W, I, A, B, C
        ldshadow
        stopp

low:    ajw -4
        ldc 0
        stl 0
spin:   ldl 0
        cj spin
changed:
        call printnumber
        opr 5015                ; EXIT_SERVER

        .include "printnumber.s"

        .boot start
