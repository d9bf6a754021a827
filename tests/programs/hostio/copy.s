; Copies the file copy-in.dat to copy-out.dat: opens the input by mode text (code 19) and the output
; by flags (code 40), reads 1,000 bytes at a time (code 22) and writes what was read (code 21) until
; a read gives nothing, then closes both (code 20). Exit status 0, or 2 when a request fails.
        .equ RAISE, 0
        .equ readp, 0x80002100  ; the parameter blocks that hold run-time values
        .equ writep, 0x80002110
        .equ buffer, 0x80003000
        .org 0x7FFF0000
start:  ajw -4
        ; locals: 0 the input's index, 1 the output's index, 2 the count read
        ldc openin
        ldc 16
        ldc 19
        call hostcall
        stl 0
        eqc 34
        cj failed
        ldc openout
        ldc 16
        ldc 40
        call hostcall
        stl 1
        eqc 34
        cj failed
        ldl 0
        ldc readp
        stnl 0                  ; read: index, length, destination
        ldc 1000
        ldc readp
        stnl 1
        ldc buffer
        ldc readp
        stnl 2
        ldl 1
        ldc writep
        stnl 0                  ; write: index, data length, data address
        ldc buffer
        ldc writep
        stnl 2
again:  ldc readp
        ldc 12
        ldc 22
        call hostcall
        stl 2
        eqc 34
        cj failed
        ldl 2
        cj done
        ldl 2
        ldc writep
        stnl 1
        ldc writep
        ldc 12
        ldc 21
        call hostcall
        stl 2
        eqc 34
        cj failed
        j again
done:   ldl 0
        ldc 4
        ldc 20
        call hostcall           ; close the input: size 4, the index itself in argument 2
        ldl 1
        ldc 4
        ldc 20
        call hostcall
        ldc 0
        stl 2
        j leave
failed: ldc 2
        stl 2
leave:  ldl 2
        ldc 0
        ldc 11
        call hostcall           ; exit with the status
        j hostend
openin: .word 11, inname, 2, inmode
openout:
        .word 12, outname, 0x301, 0  ; write only, create, truncate
inname: .ascii "copy-in.dat"
inmode: .ascii "rb"
outname:
        .ascii "copy-out.dat"

        .include "hostcall.s"
        .boot start
