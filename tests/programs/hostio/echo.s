; Reads one console line (code 23) and writes it back with a newline (code 10); at the end of the
; input it writes nothing. The host leaves a NUL where the line's newline was (its place still
; counts in the length), which is not written back. Ends with exit status 0 (code 11).
        .equ RAISE, 0
        .equ line, 0x80003000
        .org 0x7FFF0000
start:  ajw -4
        ldc line
        ldc 256
        ldc 23
        call hostcall           ; read a console line: at most 256 characters into line
        stl 0                   ; its length
        ldl 0
        cj finish
        ldl 0                   ; the last character read: the NUL of a newline is dropped
        adc -1
        ldc line
        bsub
        lb
        cj dropped
        j keep
dropped:
        ldl 0
        adc -1
        stl 0
keep:   ldc line
        ldl 0
        ldc 10
        call hostcall           ; the line
        ldc newline
        ldc 1
        ldc 10
        call hostcall
finish: ldc 0
        ldc 0
        ldc 11
        call hostcall           ; exit with status 0
        j hostend
newline:
        .ascii "\n"

        .include "hostcall.s"
        .boot start
