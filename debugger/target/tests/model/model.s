; The event model's program: an endless loop that runs through the debugger's RAM-declared part of
; its code (below 0x7FFE0100) and through plain ROM (from 0x7FFE0100), writing and reading the
; workspace words 1 and 2 (0x80000144 and 0x80000148 with the simulator's start wptr 0x80000140).
; Every instruction but the two jumps is one byte, so that the model knows where each one starts.
        .org 0x7FFE0000
start:  ldc 0
        stl 1
loop:   ldl 1           ; 0x7FFE0002: reads word 1
        adc 1
        stl 1           ; 0x7FFE0004: writes word 1
        ldl 1           ; 0x7FFE0005: reads word 1
        ldc 2
        ldc 3
        j far           ; 0x7FFE0008
        .org 0x7FFE0100
far:    ldc 4
        ldc 5
        stl 2           ; 0x7FFE0102: writes word 2
        ldl 2           ; 0x7FFE0103: reads word 2
        j loop          ; 0x7FFE0104
        .boot start
