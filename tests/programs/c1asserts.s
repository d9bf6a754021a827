; Pre-conditions on the C1 core: add with an undefined A, then shl by 32 (which shifts by 0);
; the result is printed. Without -assert nothing is reported; -assert 0 warns and goes on;
; -assert 1 ends the run at the first failure.
        ; locals
        .equ LINK, 0                    ; the return address that fcall stores
        .equ VAL, 5
        .equ SH, 6
        .equ P, 7
        .equ BUF, 8                     ; three words: the printed line

        .org 0x7FFF0000
start:  ajw -16
        ldc 1
        rev                             ; A undefined, B = 1
        add
        ldc 1
        ldc 32
        shl
        stl VAL
        fcall print
        opr 5015                        ; EXIT_SERVER

        .include "c1print.s"
        .align 4

        .boot start
