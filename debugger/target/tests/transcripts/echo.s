; The echo program of the host I/O programs: one console line back.
        .include "../../../../tests/programs/hostio/echo.s"
