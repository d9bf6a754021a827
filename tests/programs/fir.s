; A 64-tap FIR filter on the C1 core: smacinit sets the loop count, the cyclic buffer size, the
; coefficient scale and the precision; smacloop runs the 64 multiply-accumulate steps over a
; cyclic buffer of the last 64 samples. The filter runs three times over 1,000 samples (16-bit
; precision with coefficients scaled by 16; 32-bit precision; 16-bit with coefficients scaled by
; 512, which saturates), and prints every output as eight hex digits on a line of its own.
; Coefficients and samples are the low halves of successive xorshift32 words from a fixed seed.
        .equ TAPS, 64
        .equ SAMPLES, 1000
        .equ coefs, 0x80002000
        .equ buffer, 0x80003000         ; 128 bytes, aligned to its size for the cyclic buffer
        ; locals
        .equ LINK, 0                    ; the return address that fcall stores
        .equ SEED, 1
        .equ MODE, 2
        .equ T, 3
        .equ POS, 4
        .equ VAL, 5
        .equ SH, 6
        .equ P, 7
        .equ BUF, 8                     ; three words: the printed line
        .equ K, 11

        .org 0x7FFF0000
start:  ajw -16
        ldc 0x2545F491
        stl SEED
        ldc 0
        stl MODE
mode:   ldl MODE                        ; the mode's settings into status bits 0-13
        ldc modes
        wsub
        ldnl 0
        smacinit
        ldc coefs                       ; the coefficients
        stl P
        ldc 0
        stl K
coef:   fcall next
        ldl P
        ssinc
        rev
        stl P
        ldl K
        adc 1
        stl K
        ldl K
        eqc TAPS
        cj coef
        ldc buffer                      ; an empty history
        stl P
        ldc 0
        stl K
clear:  ldc 0
        ldl P
        ssinc
        rev
        stl P
        ldl K
        adc 1
        stl K
        ldl K
        eqc TAPS
        cj clear
        ldc 0
        stl POS
        ldc 0
        stl T
sample: fcall next                      ; the new sample replaces the oldest one
        ldl POS
        dup
        add
        ldc buffer
        add
        ssinc
        ldl POS
        adc 1
        ldc TAPS - 1
        and
        stl POS
        ldl POS                         ; the oldest sample is now at POS
        dup
        add
        ldc buffer
        add
        stl VAL
        ldc 0x30000                     ; no overflow left from before
        statusclr
        ldc 0                           ; C: the initial value
        ldc coefs                       ; B: the coefficients
        ldl VAL                         ; A: the data
        smacloop
        stl VAL
        fcall print
        ldl T
        adc 1
        stl T
        ldl T
        eqc SAMPLES
        cj sample
        ldl MODE
        adc 1
        stl MODE
        ldl MODE
        eqc 3
        cj mode
        opr 5015                        ; EXIT_SERVER

        .include "c1xorshift.s"

        .include "c1print.s"
        .align 4
modes:  .word 0x0D40                    ; 64 steps, 128-byte buffer, scale 16, 16-bit
        .word 0x2540                    ; 64 steps, 128-byte buffer, scale 1, 32-bit
        .word 0x1D40                    ; 64 steps, 128-byte buffer, scale 512, 16-bit

        .boot start
