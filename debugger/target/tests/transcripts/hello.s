; The "hello" program of the host I/O programs (exit status 7).
        .include "../../../../tests/programs/hostio/hello.s"
