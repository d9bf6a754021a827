; Writes text that holds conversion characters through host I/O, to the console's output (code 10)
; and its error output (code 21, index 2): each must arrive as it stands. Exit status 0.
        .equ RAISE, 0
        .org 0x7FFF0000
start:  ajw -4
        ldc text
        ldc 5
        ldc 10
        call hostcall
        ldc errorp
        ldc 12
        ldc 21
        call hostcall
        ldc 0
        ldc 0
        ldc 11
        call hostcall
        j hostend
errorp: .word 2, 9, errtext
text:   .ascii "%s%n\n"
errtext:
        .ascii "%d%s%n%%\n"

        .include "hostcall.s"
        .boot start
