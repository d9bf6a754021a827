; An alternative over two channels and a timer guard, in four cases: a sender ready on the first
; channel; no sender, so the timer guard fires; both channels ready, so the first guard in disable
; order wins; and an alternative without a timer that waits in altwt until a sender comes. Each
; branch prints its name.
        .equ TRACE, 0           ; 8 turns the scheduler trace on (opr 5000 + TRACE)
        .equ CH1, 0x80001000
        .equ CH2, 0x80001004
        .equ S1, 0x80010000     ; the senders' workspaces
        .equ S2, 0x80011000
        .equ S3, 0x80012000

        .org 0x7FFF0000
start:  ajw -16
        opr 5000 + TRACE
        mint
        ldc CH1
        stnl 0
        mint
        ldc CH2
        stnl 0
        ldc 0
        sttimer                 ; both clocks run from 0
        ; ---- a sender ready on the first channel
        ldc sender1 - s1
        ldc S1
        startp
s1:     call pause
        call choose
        ; ---- no sender: the timer guard fires
        call choose
        ; ---- both channels ready: the first guard wins; then the second sender's word is taken
        ldc sender1 - s2
        ldc S1
        startp
s2:     ldc sender2 - s3
        ldc S2
        startp
s3:     call pause
        call choose
        ldlp 4
        ldc CH2
        ldc 4
        in
        ; ---- an alternative without a timer waits for a late sender
        ldc late - s4
        ldc S3
        startp
s4:     alt
        ldc CH1
        ldc 1
        enbc
        altwt
        ldc CH1
        ldc 1
        ldc waited - after
        disc
        altend
after:  ldc 5
        ldc nothing
        opr 5012
waited: ldlp 4
        ldc CH1
        ldc 4
        in
        ldc 5
        ldc msglate
        opr 5012
        opr 5015                ; EXIT_SERVER

; choose: one timer alternative over CH1, CH2 and a time 30 ticks ahead; prints the branch taken
choose: ajw -8
        ldtimer
        adc 30
        stl 2                   ; the guard's time
        talt
        ldc CH1
        ldc 1
        enbc
        ldc CH2
        ldc 1
        enbc
        ldl 2
        ldc 1
        enbt
        taltwt
        ldc CH1
        ldc 1
        ldc one - chosen
        disc
        ldc CH2
        ldc 1
        ldc two - chosen
        disc
        ldl 2
        ldc 1
        ldc timer - chosen
        dist
        altend
chosen: ldc 5
        ldc nothing
        opr 5012
        j back
one:    ldlp 4
        ldc CH1
        ldc 4
        in
        ldc 4
        ldc msgone
        opr 5012
        j back
two:    ldlp 4
        ldc CH2
        ldc 4
        in
        ldc 4
        ldc msgtwo
        opr 5012
        j back
timer:  ldc 6
        ldc msgtimer
        opr 5012
back:   ajw 8
        ret

; pause: waits 3 ticks, so that the senders started before run up to their outputs
pause:  ldtimer
        adc 3
        tin
        ret

sender1:
        ldc CH1
        ldc 1
        outword
        stopp
sender2:
        ldc CH2
        ldc 2
        outword
        stopp
late:   ldtimer
        adc 5
        tin
        ldc CH1
        ldc 3
        outword
        stopp

msgone: .ascii "one\n"
msgtwo: .ascii "two\n"
msgtimer: .ascii "timer\n"
msglate: .ascii "late\n"
nothing: .ascii "none\n"

        .boot start
