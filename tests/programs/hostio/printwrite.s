; "print" through PRINT, which writes to the trace stream, and "hello" through host I/O, which
; writes to the standard output; then exit status 0 through INFORM.
        .equ RAISE, 0
        .org 0x7FFF0000
start:  ajw -4
        ldc 6
        ldc ptext
        opr 5012                ; PRINT "print\n"
        ldc htext
        ldc 6
        ldc 10
        call hostcall           ; write text: length 6, address htext
        ldc 0
        ldc 0
        ldc 11
        call hostcall           ; exit with status 0
        j hostend
ptext:  .ascii "print\n"
htext:  .ascii "hello\n"

        .include "hostcall.s"
        .boot start
