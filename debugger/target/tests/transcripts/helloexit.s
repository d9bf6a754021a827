; The "hello" program, run in batch mode with a `when` statement for its exit.
        .include "hello.s"
