; Exceptions on the C1 core: a handler for level 5 (an exception block with bit 0 set in the
; vector, its entry at +28) changes a word and returns with eret; the caller's A, B, C and W are as
; before. ecall of a level without a handler only rotates the registers. The breakpoint
; instruction enters the debug trap handler installed at start-up, which returns at once.
        .equ BLOCK, 0x80009000
        .equ WORD, 0x8000A000
        ; locals
        .equ LINK, 0                    ; the return address that fcall stores
        .equ VAL, 5
        .equ SH, 6
        .equ P, 7
        .equ BUF, 8                     ; three words: the printed line
        .equ R1, 11
        .equ R2, 12
        .equ R3, 13

        .org 0x7FFF0000
start:  ajw -16
        .include "c1vectors.s"
        ldc handler
        ldc BLOCK
        stnl 7
        ldc BLOCK + 1
        ldc 0x80000040                  ; the vector of level 5
        stnl 5
        ldc 0
        ldc WORD
        stnl 0
        ldc 22                          ; C
        ldc 11                          ; B
        ldc 5                           ; A: the level
        ecall                           ; A := 11, B := 22, C := 5, then the handler
        stl R1
        stl R2
        stl R3
        ldl R1
        stl VAL
        fcall print
        ldl R2
        stl VAL
        fcall print
        ldl R3
        stl VAL
        fcall print
        ldlp 0                          ; W
        stl VAL
        fcall print
        ldc WORD
        ldnl 0
        stl VAL
        fcall print
        ldc 2
        ldc 1
        ldc 6                           ; no handler for level 6: only the rotation
        ecall
        stl R1
        stl R2
        stl R3
        ldl R1
        stl VAL
        fcall print
        ldl R2
        stl VAL
        fcall print
        ldl R3
        stl VAL
        fcall print
        ldc 0x1234
        breakpoint
        stl VAL
        fcall print
        opr 5015                        ; EXIT_SERVER

handler: ldc 0x55
        ldc WORD
        stnl 0
        eret

        .include "c1print.s"
        .align 4

        .boot start
