## A condition whose expression fails counts as false: the loop or the if ends, and what the
## failed expression left behind is not read as its value.
n = 0
while (nope + 0 < 10) { n++ ; if (n > 3) { write "while looped" ; n = -100 } }
write (n)
for (i = 0; nope + 0 < 3; i++) { n++ }
write (n) (i)
if (nope + 1) { write "then" } else { write "else" }
if (1 + nope) { write "then" }
k = 0
while (k < 3) { k++ }
write (k)
