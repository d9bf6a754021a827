; A trap handler for illegal instructions: the handler's words are loaded with ldtraph, the
; illegal-instruction trap is enabled with trapenb, and three unknown operate codes follow. The
; handler counts and returns with tret; where the saved iptr is the illegal instruction's own
; address (C4A), it first advances it past the instruction. The program prints the count (3).
        .equ COUNT, 0x80004000
        .equ SAVEDI, 0x8000009C ; the saved iptr of priority 0, group 2 (trap base 0x80000040)
        .equ HANDLERWS, 0x80005000

        .org 0x7FFF0000
start:  ajw -16
        ldc 0
        ldc COUNT
        stnl 0
        ldc 0xFFFF0000      ; the handler's enables: every global enable, no trap
        stl 0
        ldc 0x80100000      ; its status
        stl 1
        ldc HANDLERWS
        stl 2
        ldc handler
        stl 3
        ldc 0               ; priority
        ldlp 0              ; the four words
        ldc 2               ; group 2
        ldtraph
        ldc 0
        ldc 8               ; the illegal-instruction cause
        trapenb
        opr 0x1FF
        ldc 0
        opr 0x1FE
        ldc 0
        opr 0x1FD
        ldc 0
        ldc COUNT
        ldnl 0
        call printnumber
        opr 5015            ; EXIT_SERVER

handler:
        ldc COUNT
        ldnl 0
        adc 1
        ldc COUNT
        stnl 0
        ldc SAVEDI
        ldnl 0
        lb
        eqc 0x21            ; the first byte of an illegal instruction (pfix 1)
        cj back
        ldc SAVEDI
        ldnl 0
        adc 3
        ldc SAVEDI
        stnl 0
back:   tret

        .include "printnumber.s"

        .boot start
