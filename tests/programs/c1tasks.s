; Tasks on the C1 core: two tasks share the scheduling queue; A waits on a semaphore that B
; signals, B makes A ready again with run, A passes B through a queue of its own (enqueue,
; dequeue) and runs it; when both have stopped the queue is empty, there is no idle handler and
; the core goes idle until the run ends. Each task prints a line at each step.
        .equ TA, 0x80008000             ; task descriptors: link, W, I
        .equ TB, 0x80008010
        .equ SEM, 0x80008020            ; count, queue front, queue back
        .equ Q, 0x80008030              ; front, back
        ; locals
        .equ LINK, 0                    ; the return address that fcall stores
        .equ VAL, 5
        .equ SH, 6
        .equ P, 7
        .equ BUF, 8                     ; three words: the printed line

        .org 0x7FFF0000
start:  ajw -16
        .include "c1vectors.s"
        ldc 0x80010000                  ; task A's workspace and entry
        ldc TA
        stnl 1
        ldc taska
        ldc TA
        stnl 2
        ldc 0x80011000                  ; task B's
        ldc TB
        stnl 1
        ldc taskb
        ldc TB
        stnl 2
        ldc 0                           ; the semaphore: count 0, no waiting task
        ldc SEM
        stnl 0
        ldc 0x80000000
        ldc SEM
        stnl 1
        ldc 0x80000000
        ldc Q
        stnl 0
        ldc TA                          ; both tasks ready, then the scheduler takes over
        run
        ldc TB
        run
        ldc 0x1000000                   ; the reschedule request
        statusset
        j start                         ; not reached

taska:  ajw -16
        ldc 3
        ldc a1
        opr 5012                        ; PRINT
        ldc SEM
        wait                            ; the count is 0: A joins the semaphore's queue
        cj a2
        stop
a2:     ldc 3
        ldc a2text
        opr 5012
        ldc TB                          ; B through a queue of A's own, then ready again
        ldc Q
        enqueue
        ldc Q
        dequeue
        rev
        run
        ldc 3
        ldc a3
        opr 5012
        stop
        j a2

taskb:  ajw -16
        ldc 3
        ldc b1
        opr 5012
        ldc SEM
        signal                          ; A = 1, B = the waiting task
        rev
        run
        ldc 3
        ldc b2
        opr 5012
        stop
        ldc 3
        ldc b3
        opr 5012
        stop
        j taskb

a1: .ascii "A1\n"
a2text: .ascii "A2\n"
a3: .ascii "A3\n"
b1: .ascii "B1\n"
b2: .ascii "B2\n"
b3: .ascii "B3\n"

        .boot start
