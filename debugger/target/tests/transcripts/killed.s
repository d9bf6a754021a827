; A loop without end.
        .org 0x7FFE0000
start:  ldc 0
        stl 1
loop:   ldl 1
        adc 1
        stl 1
        j loop
        .boot start
