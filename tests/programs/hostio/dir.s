; Lists the directory "dir" through host I/O: opens it (code 41), prints the name of every entry
; (code 43) on a line of its own until the listing ends, and closes it (code 42). Exit status 0, or
; 2 when the directory cannot be opened.
        .equ RAISE, 0
        .equ readp, 0x80002100  ; code 43: index, destination, a word not used
        .equ entry, 0x80003000  ; the 267-byte entry record; the name from byte 12
        .org 0x7FFF0000
start:  ajw -4
        ; locals: 0 index
        ldc openp
        ldc 16
        ldc 41
        call hostcall
        stl 0
        eqc 34
        cj failed
        ldl 0
        ldc readp
        stnl 0
        ldc entry
        ldc readp
        stnl 1
        ldc 0
        ldc readp
        stnl 2
next:   ldc readp
        ldc 12
        ldc 43
        call hostcall
        stl 1
        eqc 34
        cj done
        ldc -1
        ldc entry + 12
        opr 5012                ; the name, up to its NUL
        ldc 1
        ldc newline
        opr 5012
        j next
done:   ldl 0
        ldc 4
        ldc 42
        call hostcall
        ldc 0
        stl 1
        j leave
failed: ldc 2
        stl 1
leave:  ldl 1
        ldc 0
        ldc 11
        call hostcall
        j hostend
openp:  .word 3, dirname, 0, 0
dirname:
        .ascii "dir"
newline:
        .ascii "\n"

        .include "hostcall.s"
        .boot start
