; Sends two debugger commands (code 18: argument 1 the length, argument 2 the address of the text),
; a good one and a failing one, and prints how each was answered; ends with exit status 0.
        .equ RAISE, 0
        .org 0x7FFF0000
start:  ajw -4
        ldc good
        ldc bad - good
        call command
        ldc bad
        ldc answered - bad
        call command
        ldc 0
        ldc 0
        ldc 11
        call hostcall           ; exit with status 0
        j hostend

; command: sends the command of A characters at B and prints "answered 34" or "answered 35".
command:
        ajw -4
        ; the call saved the return address at 4 and A, B at 5, 6
        ldl 6
        ldl 5
        ldc 18
        call hostcall           ; A = the result, B = the status
        stl 0
        eqc 34
        cj failed
        ldc answered
        ldc 12
        ldc 10
        call hostcall
        ajw 4
        ret
failed: ldc notanswered
        ldc 12
        ldc 10
        call hostcall
        ajw 4
        ret

good:   .ascii "write \"command from target\""
bad:    .ascii "nosuchcommand 1 2"
answered:
        .ascii "answered 34\n"
notanswered:
        .ascii "answered 35\n"

        .include "../../../../tests/programs/hostio/hostcall.s"
        .boot start
