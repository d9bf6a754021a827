; "hello" and exit status 7 through INFORM.
        .equ RAISE, 0
        .include "hello-program.s"
