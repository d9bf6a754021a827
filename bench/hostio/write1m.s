; Writes 1 MiB to the console (index 1) in 1,024 requests of 1 KiB (code 21), then ends with exit
; status 0 (code 11) and reports its end (code 32).
        .equ RAISE, 0
        .equ params, 0x80002100 ; the code 21 parameter block: index, length, address
        .equ buffer, 0x80003000
        .org 0x7FFF0000
start:  ajw -4
        ; local 0 counts the requests left
        ldc 1
        ldc params
        stnl 0
        ldc 1024
        ldc params
        stnl 1
        ldc buffer
        ldc params
        stnl 2
        ldc 1024
        stl 0
more:   ldc params
        ldc 12
        ldc 21
        call hostcall           ; write 1 KiB to index 1
        ldl 0
        adc -1
        stl 0
        ldl 0
        cj done
        j more
done:   ldc 0
        ldc 0
        ldc 11
        call hostcall           ; exit with status 0
        j hostend

        .include "../../tests/programs/hostio/hostcall.s"
        .boot start
