; 100 passes over local 1, then the BREAKPOINT escape, then a spin.
        .org 0x7FFE0000
start:  ldc 0
        stl 1
loop:   ldl 1
        adc 1
        stl 1
        ldl 1
        eqc 100
        cj loop
        opr 5018
spin:   j spin
        .boot start
