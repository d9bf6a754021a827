; "hello" and exit status 7, each request raised by a write at debug-unit base + 2052.
        .equ RAISE, 1
        .include "hello-program.s"
