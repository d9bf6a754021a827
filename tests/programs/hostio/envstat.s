; The environment, the clock and file status through host I/O. Prints, one line each:
;   env <value of QP44_HOSTIO_TEXT> <result>         (code 29, a 64-byte buffer)
;   cut <what a 4-byte buffer received> <result>     (code 29, the value cut to 3 characters + NUL)
;   time <seconds since 1970>                        (code 28)
;   stat <size> <mode> <modification time>          (code 44, of stat.dat by name)
;   fstat <size> <link count>                        (code 45, of stat.dat opened by code 19)
; Exit status 0, or 2 when a request fails.
        .equ RAISE, 0
        .equ value, 0x80003000
        .equ record, 0x80003100  ; the 44-byte stat record
        .equ fstatp, 0x80002100  ; code 45: destination, index
        .org 0x7FFF0000
start:  ajw -4
        ; locals: 0 result, 1 index
        ldc envp
        ldc 16
        ldc 29
        call hostcall
        stl 0
        eqc 34
        cj failed
        ldc 4
        ldc envword
        opr 5012                ; PRINT "env "
        ldl 0                   ; the value without its NUL
        adc -1
        ldc value
        opr 5012
        call space
        ldl 0
        call printnumber

        ldc cutp
        ldc 16
        ldc 29
        call hostcall
        stl 0
        eqc 34
        cj failed
        ldc 4
        ldc cutword
        opr 5012
        ldc -1
        ldc value
        opr 5012                ; up to the NUL
        call space
        ldl 0
        call printnumber

        ldc 0
        ldc 0
        ldc 28
        call hostcall
        stl 0
        eqc 34
        cj failed
        ldc 5
        ldc timeword
        opr 5012
        ldl 0
        call printnumber

        ldc statp
        ldc 12
        ldc 44
        call hostcall
        stl 0
        eqc 34
        cj failed
        ldc 5
        ldc statword
        opr 5012
        ldc record
        ldnl 7                  ; size
        call printnumberspace
        ldc record
        ldnl 0                  ; mode
        call printnumberspace
        ldc record
        ldnl 9                  ; modification time
        call printnumber

        ldc openp
        ldc 16
        ldc 19
        call hostcall
        stl 1
        eqc 34
        cj failed
        ldc record
        ldc fstatp
        stnl 0
        ldl 1
        ldc fstatp
        stnl 1
        ldc fstatp
        ldc 8
        ldc 45
        call hostcall
        stl 0
        eqc 34
        cj failed
        ldc 6
        ldc fstatword
        opr 5012
        ldc record
        ldnl 7                  ; size
        call printnumberspace
        ldc record
        ldnl 4                  ; link count
        call printnumber
        ldl 1
        ldc 4
        ldc 20
        call hostcall
        ldc 0
        stl 0
        j leave
failed: ldc 2
        stl 0
leave:  ldl 0
        ldc 0
        ldc 11
        call hostcall
        j hostend

; space: prints one blank.
space:  ldc 1
        ldc blank
        opr 5012
        ret
; printnumberspace: prints A in decimal and a blank (no newline).
printnumberspace:
        ajw -4
        ldl 5
        stl 0
        ldc 0
        stl 1                   ; started
        ldc 1000000000
        stl 2                   ; divisor
nsdigit:
        ldl 0
        ldl 2
        div
        ldc 10
        rem
        dup
        ldl 1
        or
        ldl 2
        eqc 1
        or
        cj nsskip
        ldc 1
        stl 1
        adc 48
        stl 3
        ldc 1
        ldlp 3
        opr 5012
        j nsafter
nsskip: stl 3
nsafter:
        ldl 2
        ldc 10
        div
        dup
        stl 2
        cj nsdone
        j nsdigit
nsdone: call space
        ajw 4
        ret

envp:   .word 16, envname, 64, value
cutp:   .word 16, envname, 4, value
statp:  .word record, 8, statname
openp:  .word 8, statname, 1, readmode
envname:
        .ascii "QP44_HOSTIO_TEXT"
statname:
        .ascii "stat.dat"
readmode:
        .ascii "r"
envword:
        .ascii "env "
cutword:
        .ascii "cut "
timeword:
        .ascii "time "
statword:
        .ascii "stat "
fstatword:
        .ascii "fstat "
blank:  .ascii " "

        .include "../printnumber.s"
        .include "hostcall.s"
        .boot start
