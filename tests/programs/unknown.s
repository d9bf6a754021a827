; An operate code that no table knows, an instruction after it, then the STOP escape.
        .org 0x7FFFF000
start:  opr 0x1FF
        ldc 1
        opr 5014            ; STOP
        .boot start
