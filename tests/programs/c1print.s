; The C1 programs' print routine (fcall print): VAL as eight hex digits and a newline, through
; PRINT. The including program defines the locals LINK (0, where fcall stores the return
; address), VAL, SH, P and BUF (three words).
print:  ldlp BUF
        stl P
        ldc 28
        stl SH
digit:  ldl VAL
        ldl SH
        shr
        ldc 15
        and
        ldc hex
        add
        lbinc
        ldl P
        sbinc
        rev
        stl P
        ldl SH
        cj line
        ldl SH
        adc -4
        stl SH
        j digit
line:   ldc 10
        ldl P
        sbinc
        ldc 9
        ldlp BUF
        opr 5012                        ; PRINT
        ldl LINK
        jab

hex:    .ascii "0123456789abcdef"
