; The host I/O benchmark: writes 1 MiB to the standard output (index 1) in 1 KiB requests (code 21),
; then ends with exit status 0 (code 11).
        .equ RAISE, 0
        .equ data, 0x80003000
        .equ CHUNK, 1024
        .equ COUNT, 1024
        .org 0x7FFF0000
start:  ajw -4
        ldc COUNT
        stl 0
again:  ldc writep
        ldc 12
        ldc 21
        call hostcall
        ldl 0
        adc -1
        dup
        stl 0
        cj done
        j again
done:   ldc 0
        ldc 0
        ldc 11
        call hostcall
        j hostend
writep: .word 1, CHUNK, data

        .include "../../tests/programs/hostio/hostcall.s"
        .boot start
