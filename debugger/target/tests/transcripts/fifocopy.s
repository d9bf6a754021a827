; The copy program of the host I/O programs (copy-in.dat to copy-out.dat), its input a named pipe.
        .include "../../../../tests/programs/hostio/copy.s"
