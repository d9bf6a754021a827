; Shared by the test programs (.include "printnumber.s"): prints A in decimal and a newline through
; the PRINT escape.
printnumber:
        ajw -8
        ; locals: 0 value, 1 divisor, 2 started, 3 buffer; the call saved the return address at
        ; 8 and the caller's A (the value) at 9
        ldl 9
        stl 0
        ldc 1000000000
        stl 1
        ldc 0
        stl 2
pdigit: ldl 0
        ldl 1
        div
        ldc 10
        rem
        dup
        ldl 2
        or
        ldl 1
        eqc 1
        or
        cj pskip
        ldc 1
        stl 2
        adc 48
        stl 3
        ldc 1
        ldlp 3
        opr 5012
        j pafter
pskip:  stl 3
pafter: ldl 1
        ldc 10
        div
        dup
        stl 1
        cj pdone
        j pdigit
pdone:  ldc 10
        stl 3
        ldc 1
        ldlp 3
        opr 5012
        ajw 8
        ret
