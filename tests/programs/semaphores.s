; Semaphores and a join: the boot process and a second one hand two semaphores back and forth with
; wait and signal (a, b, a, b, a, b); then the boot process starts three children with startp, each
; prints its digit and ends with endp on one {successor iptr, count} block, as does the parent, and
; the last to end continues as the successor, which prints "joined".
        .equ TRACE, 0           ; 8 turns the scheduler trace on (opr 5000 + TRACE)
        .equ S1, 0x80001000     ; {count, front, back}
        .equ S2, 0x80001010
        .equ JOIN, 0x80002000   ; {successor iptr, count}
        .equ PEER, 0x80010000   ; workspaces
        .equ C1, 0x80011000
        .equ C2, 0x80012000
        .equ C3, 0x80013000

        .org 0x7FFF0000
start:  ajw -16
        opr 5000 + TRACE
        ldc 0
        ldc S1
        stnl 0
        mint
        ldc S1
        stnl 1
        ldc 0
        ldc S2
        stnl 0
        mint
        ldc S2
        stnl 1
        ldc peer - p1
        ldc PEER
        startp
p1:     ldc 3
        stl 0
ping:   ldc 2
        ldc msga
        opr 5012
        ldc S1
        signal
        ldc S2
        wait
        ldl 0
        adc -1
        dup
        stl 0
        cj children
        j ping
children:
        ldc joined
        ldc JOIN
        stnl 0
        ldc 4
        ldc JOIN
        stnl 1
        ldc child - c1
        ldc C1
        startp
c1:     ldc child - c2
        ldc C2
        startp
c2:     ldc child - c3
        ldc C3
        startp
c3:     ldc JOIN
        endp

peer:   ajw -4
        ldc 3
        stl 0
pong:   ldc S1
        wait
        ldc 2
        ldc msgb
        opr 5012
        ldc S2
        signal
        ldl 0
        adc -1
        dup
        stl 0
        cj pdone
        j pong
pdone:  stopp

; a child prints the digit of its workspace (1, 2 or 3) and ends
child:  ajw -4
        ldlp 4                  ; the workspace given to startp
        ldc 12
        shr                     ; (W >> 12) AND 3 is 1, 2 or 3 for C1, C2, C3
        ldc 3
        and
        adc 48
        stl 0
        ldc 1
        ldlp 0
        opr 5012
        ajw 4
        ldc JOIN
        endp

joined: ldc 8
        ldc msgjoin
        opr 5012
        opr 5015                ; EXIT_SERVER

msga:   .ascii "a\n"
msgb:   .ascii "b\n"
msgjoin: .ascii "\njoined\n"

        .boot start
