; A second-order (biquad) filter on the C1 core: each biquad step computes one output from the
; last three inputs and the last two outputs, with the coefficients scaled by 256 (status bits
; 11-12, set by smacinit), writes it behind the outputs and moves both histories on by one.
; The filter runs over 1,000 inputs (the low halves of successive xorshift32 words from a fixed
; seed) and prints the 998 outputs as eight hex digits each on a line of its own.
        .equ INPUTS, 1000
        .equ xdata, 0x80004000          ; the inputs
        .equ ydata, 0x80006000          ; two zero outputs, then the computed ones
        ; locals
        .equ LINK, 0                    ; the return address that fcall stores
        .equ SEED, 1
        .equ Q, 2
        .equ VAL, 5
        .equ SH, 6
        .equ P, 7
        .equ BUF, 8                     ; three words: the printed line
        .equ K, 11

        .org 0x7FFF0000
start:  ajw -16
        ldc 0x9E3779B9
        stl SEED
        ldc 0x1000                      ; coefficient scale 256
        smacinit
        ldc xdata
        stl P
        ldc 0
        stl K
input:  fcall next
        ldl P
        ssinc
        rev
        stl P
        ldl K
        adc 1
        stl K
        ldl K
        eqc INPUTS
        cj input
        ldc 0                           ; y[0] and y[1]
        ldc ydata
        stnl 0
        ldc xdata
        stl P
        ldc ydata
        stl Q
        ldc 0
        stl K
step:   ldl Q                           ; C: the outputs
        ldl P                           ; B: the inputs
        ldc coefs                       ; A: the coefficients
        biquad
        ldl P
        adc 2
        stl P
        ldl Q
        adc 2
        stl Q
        ldl K
        adc 1
        stl K
        ldl K
        eqc INPUTS - 2
        cj step
        ldc ydata + 4
        stl Q
        ldc 0
        stl K
show:   ldl Q
        lsxinc
        stl VAL
        ldl Q
        adc 2
        stl Q
        fcall print
        ldl K
        adc 1
        stl K
        ldl K
        eqc INPUTS - 2
        cj show
        opr 5015                        ; EXIT_SERVER

        .include "c1xorshift.s"

        .include "c1print.s"
        .align 4
coefs:  .word 0x20001000                ; c0 4096, c1 8192 (halfwords, little-endian)
        .word 0x2EE01000                ; c2 4096, c3 12000
        .word 0x0000E890                ; c4 -6000

        .boot start
