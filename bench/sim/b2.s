; B2: the scheduler path. Two processes ping-pong a word over two soft channels while a third waits
; with tin in a loop (after sttimer starts the clocks); about 50 million instructions. Prints the
; last word received and ends the simulation.
        .equ ROUNDS, 2000000
        .equ CH1, 0x80001000
        .equ CH2, 0x80001004
        .equ PONG, 0x80010000   ; workspaces
        .equ TIMER, 0x80011000

        .org 0x7FFE0000
start:  ajw -16
        mint
        ldc CH1
        stnl 0
        mint
        ldc CH2
        stnl 0
        ldc 0
        sttimer
        ldc pong - p1
        ldc PONG
        startp
p1:     ldc timer - p2
        ldc TIMER
        startp
p2:     ldc ROUNDS
        stl 1
        ldc 0
        stl 2
ping:   ldc CH1
        ldl 2
        outword
        ldlp 2
        ldc CH2
        ldc 4
        in
        ldl 1
        adc -1
        dup
        stl 1
        cj done
        j ping
done:   ldl 2
        call printnumber
        opr 5015                ; EXIT_SERVER

pong:   ajw -4
loop:   ldlp 1
        ldc CH1
        ldc 4
        in
        ldc CH2
        ldl 1
        adc 1
        outword
        j loop

timer:  ajw -4
wake:   ldtimer
        adc 2
        tin
        j wake

        .include "../../tests/programs/printnumber.s"

        .boot start
