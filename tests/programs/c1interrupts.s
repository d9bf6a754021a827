; Interrupts on the C1 core, raised from the event file while the main task counts: level 2's
; vector is a user task, which is queued, and the main task goes on; then a level -4 handler is
; installed and level 3 (another user task) is handed to it in the word at 0x80000008; level 4's
; vector is an exception block, whose handler runs in interrupt mode and returns with eret. When
; the main task stops, the two queued tasks run in turn.
        .equ TMAIN, 0x80008000          ; task descriptors: link, W, I
        .equ TI, 0x80008010
        .equ TJ, 0x80008020
        .equ READY, 0x8000B000          ; the level -4 handler's exception block
        .equ IBLOCK, 0x8000C000         ; the level 4 handler's
        .equ MASK, 0x200000C0
        ; locals
        .equ LINK, 0                    ; the return address that fcall stores
        .equ VAL, 5
        .equ SH, 6
        .equ P, 7
        .equ BUF, 8                     ; three words: the printed line
        .equ SUM, 11
        .equ N, 12

        .org 0x7FFF0000
start:  ajw -16
        .include "c1vectors.s"
        ldc 0x80010000                  ; the tasks' workspaces and entries
        ldc TMAIN
        stnl 1
        ldc main
        ldc TMAIN
        stnl 2
        ldc 0x80011000
        ldc TI
        stnl 1
        ldc taski
        ldc TI
        stnl 2
        ldc 0x80012000
        ldc TJ
        stnl 1
        ldc taskj
        ldc TJ
        stnl 2
        ldc TI                          ; the vectors of levels 2, 3 and 4
        ldc 0x80000040
        stnl 2
        ldc TJ
        ldc 0x80000040
        stnl 3
        ldc interrupt
        ldc IBLOCK
        stnl 7
        ldc IBLOCK + 1
        ldc 0x80000040
        stnl 4
        ldc 0x1001C                     ; the global enable and levels 2 to 4
        ldc MASK
        stnl 0
        ldc TMAIN
        run
        ldc 0x1000000                   ; the reschedule request: the main task starts
        statusset
        j start

main:   ajw -16
        ldc 0xC000                      ; accept interrupts
        statusset
        ldc 0
        stl SUM
        fcall count                     ; level 2 comes during this count
        ldc ready                       ; now a handler for ready tasks
        ldc READY
        stnl 7
        ldc READY + 1
        ldc 0x80000040
        stnl -4
        fcall count                     ; level 3 comes during this count
        fcall count                     ; level 4 comes during this count
        ldl SUM
        stl VAL
        fcall print
        stop

; SUM := SUM + 1 + 2 + ... + 100
count:  ldc 100
        stl N
more:   ldl SUM
        ldl N
        add
        stl SUM
        ldl N
        adc -1
        stl N
        ldl N
        cj done
        j more
done:   ldl LINK
        jab

taski:  ajw -16
        ldc 2
        ldc itext
        opr 5012                        ; PRINT
        stop
taskj:  ajw -16
        ldc 2
        ldc jtext
        opr 5012
        opr 5015                        ; EXIT_SERVER

; The level -4 handler: prints the ready task and makes it ready.
ready:  ajw -16
        ldc 0x80000008
        ldnl 0
        stl VAL
        fcall print
        ldc 0x80000008
        ldnl 0
        run
        ajw 16
        eret

; The level 4 handler: prints the interrupt mode bit of the status.
interrupt: ajw -16
        ldc 0x100000
        statustst
        stl VAL
        fcall print
        ajw 16
        eret

itext:  .ascii "I\n"
jtext:  .ascii "J\n"
        .include "c1print.s"
        .align 4

        .boot start
