; "hello" and exit status 7, each request handed over with INFORM.
        .equ send, request
        .include "hello.inc"
