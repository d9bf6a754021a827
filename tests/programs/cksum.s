; The checksum of cksum over a byte string, computed with crcbyte and crcword: the data, then its
; length in the fewest bytes that hold it (least significant first), then four zero bytes, with
; generator 0x04C11DB7; the complement is printed as an unsigned decimal number (through ldiv).
        .equ POLY, 0x04C11DB7
        .equ LEN, 12            ; the length of the data (below 256: one length byte)
        .org 0x7FFF0000
start:  ajw -16
        ldc 0
        stl 0                   ; the CRC
        ldc 0
        stl 1                   ; the index
bytes:  ldl 1
        ldc data
        bsub
        lb
        ldc 24
        shl                     ; the byte in bits 24-31
        stl 2
        ldc POLY
        ldl 0
        ldl 2
        crcbyte
        stl 0
        ldl 1
        adc 1
        dup
        stl 1
        eqc LEN
        cj bytes
        ldc LEN                 ; the length byte
        ldc 24
        shl
        stl 2
        ldc POLY
        ldl 0
        ldl 2
        crcbyte
        stl 0
        ldc POLY                ; four zero bytes
        ldl 0
        ldc 0
        crcword
        not
        call printunsigned
        opr 5015                ; EXIT_SERVER
data:   .ascii "hello, qp44\n"

; printunsigned: prints A as an unsigned decimal number and a newline
printunsigned:
        ajw -8
        ; locals: 0 value, 1 pointer, 2-5 the digits; the caller's A was saved at 9
        ldl 9
        stl 0
        ldlp 6
        adc -1
        stl 1
        ldc 10
        ldl 1
        sb
digit:  ldc 0
        ldl 0
        ldc 10
        ldiv                    ; A quotient, B remainder of (0:value) / 10
        stl 0
        adc 48
        ldl 1
        adc -1
        dup
        stl 1
        sb
        ldl 0
        cj out
        j digit
out:    ldlp 6
        ldl 1
        diff
        ldl 1
        opr 5012                ; PRINT
        ajw 8
        ret

        .boot start
