; Copies in.txt to out.txt in pieces of 10 bytes: opens both by mode text (code 19, "rb" and
; "wb"), reads (22) and writes (21) until a read answers 0, closes both (20), ends with status 0.
        .equ buffer, 0x80001100
        .equ infile, 0x80001200
        .equ outfile, 0x80001204
        .equ send, request
        .org 0x7FFE0000
start:  ldc inname
        ldc rb
        call open
        ldc infile
        stnl 0
        ldc outname
        ldc wb
        call open
        ldc outfile
        stnl 0
piece:  ldc 22              ; read: index, length, destination
        ldc block
        stnl 6
        ldc 12
        ldc block
        stnl 7
        ldc params
        ldc block
        stnl 8
        ldc infile
        ldnl 0
        ldc params
        stnl 0
        ldc 10
        ldc params
        stnl 1
        ldc buffer
        ldc params
        stnl 2
        call request
        ldc block
        ldnl 8
        cj done
        ldc 21              ; write: index, data length, data address
        ldc block
        stnl 6
        ldc 12
        ldc block
        stnl 7
        ldc block
        ldnl 8
        ldc params
        stnl 1
        ldc outfile
        ldnl 0
        ldc params
        stnl 0
        ldc buffer
        ldc params
        stnl 2
        ldc params
        ldc block
        stnl 8
        call request
        j piece
done:   ldc infile
        ldnl 0
        call close
        ldc outfile
        ldnl 0
        call close
        ldc 0
        call exit

; Opens the file named by the text at B with the mode text at A (each a length word, then the
; characters): the index in A.
open:   ldl 1               ; the mode text
        adc 4
        ldc params
        stnl 3
        ldl 1
        ldnl 0
        ldc params
        stnl 2
        ldl 2               ; the name
        adc 4
        ldc params
        stnl 1
        ldl 2
        ldnl 0
        ldc params
        stnl 0
        ldc 19
        ldc block
        stnl 6
        ldc 16
        ldc block
        stnl 7
        ldc params
        ldc block
        stnl 8
        call request
        ldc block
        ldnl 8
        ret

; Closes the file at index A.
close:  ldl 1
        ldc block
        stnl 8
        ldc 20
        ldc block
        stnl 6
        ldc 4
        ldc block
        stnl 7
        call request
        ret

        .align 4
inname: .word 6
        .ascii "in.txt"
        .align 4
outname: .word 7
        .ascii "out.txt"
        .align 4
rb:     .word 2
        .ascii "rb"
        .align 4
wb:     .word 2
        .ascii "wb"
        .include "request.inc"
        .boot start
