; B3, the C1 filter loop: a 64-tap FIR filter (smacloop over a cyclic buffer of 64 samples, 16-bit
; precision, coefficients unscaled, so no sum overflows) over 10,000 samples, repeated REPEAT
; times; the outputs are folded into a checksum by xor, which is printed in hex at the end.
; The samples and coefficients are the low halves of successive xorshift32 words.
        .equ REPEAT, 2000
        .equ SAMPLES, 10000
        .equ TAPS, 64
        .equ coefs, 0x8000FF80          ; TAPS halfwords, right below the samples
        .equ buffer, 0x80003000         ; 128 bytes, aligned to its size
        .equ samples, 0x80010000        ; SAMPLES halfwords
        ; locals
        .equ LINK, 0
        .equ SEED, 1
        .equ SP, 2
        .equ BP, 3
        .equ SUM, 4
        .equ VAL, 5
        .equ SH, 6
        .equ P, 7
        .equ BUF, 8
        .equ N, 11
        .equ R, 12

        .org 0x7FFF0000
start:  ajw -16
        ldc 0x2545F491
        stl SEED
        ldc 0x0540                      ; 64 steps, 128-byte cyclic buffer, scale 1, 16-bit
        smacinit
        ldc coefs                       ; the coefficients, then the samples
        stl P
        ldc TAPS + SAMPLES
        stl N
gen:    fcall next
        ldl P
        ssinc
        rev
        stl P
        ldl N
        adc -1
        stl N
        ldl N
        cj genend
        j gen
genend: ldc buffer                      ; an empty history
        stl P
        ldc TAPS
        stl N
clear:  ldc 0
        ldl P
        ssinc
        rev
        stl P
        ldl N
        adc -1
        stl N
        ldl N
        cj cleared
        j clear
cleared: ldc 0
        stl SUM
        ldc buffer
        stl BP
        ldc REPEAT
        stl R
round:  ldc samples
        stl SP
        ldc SAMPLES
        stl N
loop:   ldl SP                          ; the next sample into the history
        lsinc
        ldl BP
        ssinc
        rev
        ldc 127
        and
        ldc buffer
        or
        stl BP
        ldl SP
        adc 2
        stl SP
        ldc 0                           ; C: the initial value
        ldc coefs                       ; B: the coefficients
        ldl BP                          ; A: the oldest sample
        smacloop
        ldl SUM
        xor
        stl SUM
        ldl N
        adc -1
        stl N
        ldl N
        cj next1
        j loop
next1:  ldl R
        adc -1
        stl R
        ldl R
        cj finish
        j round
finish: ldl SUM
        stl VAL
        fcall print
        opr 5015                        ; EXIT_SERVER

        .include "../../tests/programs/c1xorshift.s"
        .include "../../tests/programs/c1print.s"

        .boot start
