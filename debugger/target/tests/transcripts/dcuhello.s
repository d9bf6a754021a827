; The "hello" program whose requests go through the debug unit (exit status 7).
        .include "../../../../tests/programs/hostio/dcuhello.s"
