; The C1 core's trace at level 2: the status word as one hexadecimal word, and the task descriptor
; (undefined at first, shown as dashes) and the I/O register lines, each written again only when
; the register changes: io sets the I/O register's low half from A under the mask in B.
        .org 0x7FFF0000
start:  ajw -4
        ldc 0xFFFF
        ldc 0x1234
        io                      ; ioreg 00001234
        ldc 5
        stl 1                   ; a memory write line
        ldc 0xFFFF
        ldc 0x1234
        io                      ; the same value: no line
        ldc 0xFFFF
        ldc 0xAB
        io                      ; ioreg 000000ab
        ldtdesc
        opr 5015                ; EXIT_SERVER

        .boot start
