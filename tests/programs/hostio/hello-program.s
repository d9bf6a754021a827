; Prints "hello" through host I/O (code 10) and ends with exit status 7 (code 11), then reports
; that the program has ended (code 32). RAISE is defined by the including program.
        .org 0x7FFF0000
start:  ajw -4
        ldc text
        ldc 6
        ldc 10
        call hostcall           ; write text: length 6, address text
        ldc 7
        ldc 0
        ldc 11
        call hostcall           ; exit with status 7
        j hostend
text:   .ascii "hello\n"

        .include "hostcall.s"
        .boot start
