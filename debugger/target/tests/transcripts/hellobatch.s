; The "hello" program, run in batch mode.
        .include "hello.s"
