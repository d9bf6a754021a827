; The C1 programs' pseudo-random words (fcall next): A := the next xorshift32 word of the local
; SEED (x ^= x << 13; x ^= x >> 17; x ^= x << 5). The including program defines LINK and SEED.
next:   ldl SEED
        ldc 13
        shl
        ldl SEED
        xor
        stl SEED
        ldl SEED
        ldc 17
        shr
        ldl SEED
        xor
        stl SEED
        ldl SEED
        ldc 5
        shl
        ldl SEED
        xor
        stl SEED
        ldl SEED
        ldl LINK
        jab
