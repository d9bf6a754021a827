; Echoes two console lines (code 23 into a 100-byte buffer; the line ends at its NUL or at the
; length the host answered), each followed by a newline, then ends with exit status 0.
        .equ buffer, 0x80001100
        .equ count, 0x80001200
        .equ send, request
        .org 0x7FFE0000
start:  call echoline
        call echoline
        ldc 0
        call exit

echoline:
        ldc 23              ; read a console line: length, destination
        ldc block
        stnl 6
        ldc 100
        ldc block
        stnl 7
        ldc buffer
        ldc block
        stnl 8
        call request
        ldc 0               ; count the characters before the NUL
        ldc count
        stnl 0
scan:   ldc block
        ldnl 8              ; the line length the host answered
        ldc count
        ldnl 0
        gt
        cj print
        ldc count
        ldnl 0
        ldc buffer
        bsub
        lb
        cj print
        ldc count
        ldnl 0
        adc 1
        ldc count
        stnl 0
        j scan
print:  ldc buffer          ; the line, then a newline
        ldc count
        ldnl 0
        call say
        ldc newline
        ldc 1
        call say
        ret
newline: .ascii "\n"
        .include "request.inc"
        .boot start
