; Start-up code of the C1 programs: an empty scheduling queue and no exception handler but the
; breakpoint level's (-1, at 0x8000003C, which the debug trap handler sets): every word from
; 0x80000000 to 0x8000043C but that one becomes NotProcess. Uses the local P.
        ldc 0x80000000
        stl P
vinit:  ldl P
        eqc 0x8000003C
        cj vstore
        j vnext
vstore: ldc 0x80000000
        ldl P
        stnl 0
vnext:  ldl P
        adc 4
        stl P
        ldl P
        eqc 0x80000440
        cj vinit
