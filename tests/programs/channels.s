; Producer and consumer over a soft channel: the boot process starts a consumer with startp and
; sends it two words with outword, a third with out and a short text with outbyte; the consumer
; prints what it receives in the order sent. Both end on one endp block, and its successor prints
; "joined" and ends the run.
        .equ TRACE, 0           ; 8 turns the scheduler trace on (opr 5000 + TRACE)
        .equ CHAN, 0x80001000   ; the channel word
        .equ JOIN, 0x80002000   ; the endp block {successor iptr, count}
        .equ CONSUMER, 0x80008000 ; the consumer's workspace

        .org 0x7FFF0000
start:  ajw -16
        opr 5000 + TRACE
        mint
        ldc CHAN
        stnl 0              ; the channel is empty
        ldc joined
        ldc JOIN
        stnl 0
        ldc 2
        ldc JOIN
        stnl 1
        ldc consumer - back
        ldc CONSUMER
        startp
back:   ldc CHAN
        ldc 11
        outword
        ldc CHAN
        ldc 22
        outword
        ldc 33
        stl 4
        ldlp 4
        ldc CHAN
        ldc 4
        out
        ldc CHAN
        ldc 104             ; h
        outbyte
        ldc CHAN
        ldc 105             ; i
        outbyte
        ldc CHAN
        ldc 10
        outbyte
        ldc JOIN
        endp

consumer:
        ajw -16
        ldc 3
        stl 5
words:  ldlp 4
        ldc CHAN
        ldc 4
        in
        ldl 4
        call printnumber
        ldl 5
        adc -1
        dup
        stl 5
        cj bytes
        j words
bytes:  ldc 3
        stl 5
text:   ldlp 4
        ldc CHAN
        ldc 1
        in
        ldc 1
        ldlp 4
        opr 5012            ; PRINT the byte
        ldl 5
        adc -1
        dup
        stl 5
        cj over
        j text
over:   ldc JOIN
        endp

joined: ajw -16
        ldc 7
        ldc msg
        opr 5012
        opr 5015            ; EXIT_SERVER
msg:    .ascii "joined\n"

        .include "printnumber.s"

        .boot start
