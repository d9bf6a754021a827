## An included file runs, then the text goes on.
include inc1.cl
write back in the main text (fromfile)
include "inc2.cl"
write after the second include
deep 1
write not reached
