; Escape instructions on the C1 core: an operate code of 64 or more that is no escape is an
; unknown instruction (a warning), which enters the level -2 handler once there is one; PRINT
; writes text and EXIT_SERVER ends the run.
        .equ BLOCK, 0x80009000
        ; locals
        .equ LINK, 0                    ; the return address that fcall stores
        .equ VAL, 5
        .equ SH, 6
        .equ P, 7
        .equ BUF, 8                     ; three words: the printed line

        .org 0x7FFF0000
start:  ajw -16
        .include "c1vectors.s"
        opr 64                          ; unknown, no handler: only the warning
        ldc illegal
        ldc BLOCK
        stnl 7
        ldc BLOCK + 1
        ldc 0x80000040
        stnl -2
        opr 100                         ; unknown: the handler runs and returns
        ldc 9
        ldc back
        opr 5012                        ; PRINT
        opr 5015                        ; EXIT_SERVER

illegal: ldc 11
        ldc htext
        opr 5012
        eret

htext:  .ascii "in handler\n"
back:   .ascii "returned\n"
        .boot start
