; B3, the C1 integer loop: the sieve of Eratosthenes over 64 KiB of flags and the bubble sort of
; 2,000 words of B1, written with C1 instructions (mul, add and sub in place of prod, sum and diff),
; repeated REPEAT times (about 52 million instructions a round); prints the last prime count and
; the sorted array's first word in hex and ends the simulation.
        .equ REPEAT, 24
        .equ N, 65536
        .equ flags, 0x80001000          ; N words
        .equ SORTN, 2000
        .equ array, 0x80050000          ; SORTN words
        ; the print routine's locals (used only at the end)
        .equ LINK, 0
        .equ VAL, 5
        .equ SH, 6
        .equ P, 7
        .equ BUF, 8

        .org 0x7FFF0000
start:  ajw -16
        ; locals: 0 i, 1 j, 2 count, 3 repeat, 5 seed, 6 limit, 7 flags, 8 array,
        ; 9 the multiplier of the sequence (the loops keep their large constants in locals, as
        ; compiled code does)
        ldc flags
        stl 7
        ldc array
        stl 8
        ldc 1103515245
        stl 9
        ldc REPEAT
        stl 3
        ldc 12345
        stl 5
round:
        ; ---- sieve
        ldc 0
        stl 0
clear:  ldc 1
        ldl 0
        ldl 7
        wsub
        stnl 0
        ldl 0
        adc 1
        stl 0
        ldl 0
        eqc N
        cj clear
        ldc 2
        stl 0
outer:  ldc N
        ldl 0
        ldl 0
        mul
        gt
        cj count
        ldl 0
        ldl 7
        wsub
        ldnl 0
        cj next
        ldl 0
        ldl 0
        mul
        stl 1
strike: ldc N
        ldl 1
        gt
        cj next
        ldc 0
        ldl 1
        ldl 7
        wsub
        stnl 0
        ldl 1
        ldl 0
        add
        stl 1
        j strike
next:   ldl 0
        adc 1
        stl 0
        j outer
count:  ldc 0
        stl 2
        ldc 2
        stl 0
tally:  ldl 0
        ldl 7
        wsub
        ldnl 0
        ldl 2
        add
        stl 2
        ldl 0
        adc 1
        stl 0
        ldl 0
        eqc N
        cj tally

        ; ---- fill the array from a linear congruential sequence
        ldc 0
        stl 0
fill:   ldl 5
        ldl 9
        mul
        adc 12345
        dup
        stl 5
        ldc 16
        shr
        ldl 0
        ldl 8
        wsub
        stnl 0
        ldl 0
        adc 1
        stl 0
        ldl 0
        eqc SORTN
        cj fill

        ; ---- bubble sort: for limit = SORTN - 1 down to 1, for j = 0 .. limit - 1
        ldc SORTN - 1
        stl 6
pass:   ldc 0
        stl 1
inner:  ldl 1               ; a[j], a[j+1]
        ldl 8
        wsub
        dup
        ldnl 0
        rev
        ldnl 1              ; A = a[j+1], B = a[j]
        gt                  ; a[j] > a[j+1]
        cj noswap
        ldl 1
        ldl 8
        wsub
        dup
        ldnl 0
        stl 0               ; i := a[j] (scratch)
        dup
        ldnl 1
        rev
        stnl 0              ; a[j] := a[j+1]
        ldl 0
        ldl 1
        ldl 8
        wsub
        stnl 1              ; a[j+1] := old a[j]
noswap: ldl 1
        adc 1
        stl 1
        ldl 1
        ldl 6
        sub
        cj endpass
        j inner
endpass:
        ldl 6
        adc -1
        dup
        stl 6
        cj done
        j pass
done:   ldl 3
        adc -1
        dup
        stl 3
        cj finish
        j round

finish: ldl 2                       ; the prime count
        stl VAL
        fcall print
        ldc array
        ldnl 0
        stl VAL
        fcall print
        opr 5015                        ; EXIT_SERVER

        .include "../../tests/programs/c1print.s"

        .boot start
