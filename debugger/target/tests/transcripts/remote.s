; Sends two debugger commands (code 18: length, address; arguments 3 and 4 are the task's iptr
; and wptr), a good one and a failing one, and prints the status of each; then ends with status 0.
        .equ send, request
        .org 0x7FFE0000
start:  ldc good
        call command
        ldc bad
        call command
        ldc 0
        call exit

; Sends the command text at A (a length word, then the characters) and prints "answered 34" or
; "answered 35".
command:
        ldl 1
        ldnl 0
        ldc block
        stnl 7
        ldl 1
        adc 4
        ldc block
        stnl 8
        ldc 18
        ldc block
        stnl 6
        ldc 0
        ldc block
        stnl 9
        ldc 0
        ldc block
        stnl 10
        call request
        ldc block
        ldnl 11             ; the status
        eqc 34
        cj failed
        ldc done            ; (a jump may lose the stack: each branch says its text)
        ldc 12
        call say
        ret
failed: ldc notdone
        ldc 12
        call say
        ret

        .align 4
good:   .word 27
        .ascii "write \"command from target\""
        .align 4
bad:    .word 17
        .ascii "nosuchcommand 1 2"
done:   .ascii "answered 34\n"
notdone: .ascii "answered 35\n"
        .include "request.inc"
        .boot start
