; The copy program of the host I/O programs: copy-in.dat to copy-out.dat.
        .include "../../../../tests/programs/hostio/copy.s"
