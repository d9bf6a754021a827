; "hello" and exit status 7, each request handed over through the debug unit.
        .equ send, dcurequest
        .include "hello.inc"
