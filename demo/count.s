; The first program of the README: counts the word `count` down from 3 to 0, printing "tick" on
; each pass through the host's console, and ends with exit status 3. It runs on the C2 core; build it
; with `build/bin/qasm -o count.hex demo/count.s`.
;
; Host I/O: the program fills a 64-byte request block in its memory (the request code at byte 24,
; its arguments at 28 and 32, the request word at 20 set last) and raises it with the INFORM escape
; (`opr 10000`, A = the block); the host (the simulator, or the debugger while it runs the program)
; serves it and clears the request word. Code 10 writes text (argument 1 the length, 2 the
; address), code 11 ends the program (argument 2 the status); hostio/README.md lists the others.
; The routine `hostcall` that raises a request is shared with the tests' host I/O programs.
        .equ RAISE, 0           ; hostcall raises requests with INFORM
        .equ count, 0x80001000  ; the counter (watch it: break 0x80001000 -w -l 4)

        .org 0x7FFF0000
start:  ajw -4
        ldc 3
        ldc count
        stnl 0                  ; count = 3
loop:   ldc text
        ldc 5
        ldc 10
        call hostcall           ; write "tick\n": length 5, address text
        ldc count
        ldnl 0
        adc -1
        ldc count
        stnl 0                  ; count = count - 1
        ldc count
        ldnl 0
        cj done
        j loop
done:   ldc 3
        ldc 0
        ldc 11
        call hostcall           ; exit: argument 1 unused, the status 3
        j hostend               ; code 32: the program has ended
text:   .ascii "tick\n"

        .include "../tests/programs/hostio/hostcall.s"
        .boot start
