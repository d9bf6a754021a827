; A loop interrupted from an event file: the handler's descriptor is put at the level-0 vector (the
; interrupt controller's base), level 0 and the global enable are set in the mask register, and an
; event line such as "interrupt 37 0 RPC 0" raises the level while the loop runs. The handler counts
; and returns with iret; the program prints the loop's sum (1275) and the count.
        .equ PRIORITY, 0        ; the handler's priority (bits 0-1 of its descriptor)
        .equ HANDLER, 0x80003000 ; the handler's descriptor: iptr at -4, status at -8, workspace at -32
        .equ COUNT, 0x80004000  ; interrupts taken
        .equ VECTORS, 0x20000000
        .equ MASK, 0x200000C0

        .org 0x7FFF0000
start:  ajw -16
        ldc 0
        ldc COUNT
        stnl 0
        ldc handler
        ldc HANDLER
        stnl -1
        ldc 0x80100000
        ldc HANDLER
        stnl -2
        ldc HANDLER + PRIORITY
        ldc VECTORS
        stnl 0
        ldc 0x10001         ; the global enable (bit 16) and level 0
        ldc MASK
        stnl 0
        ldc 0
        stl 0               ; the sum
        ldc 50
        stl 1               ; the counter
loop:   ldl 1
        ldl 0
        add
        stl 0
        ldl 1
        adc -1
        dup
        stl 1
        cj over
        j loop
over:   ldl 0
        call printnumber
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
        iret

        .include "printnumber.s"

        .boot start
