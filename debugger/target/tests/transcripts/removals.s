; The README's first program (counts 3 ticks down, ends with exit status 3).
        .include "../../../../demo/count.s"
