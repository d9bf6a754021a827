## Each statement of the outermost level runs once it is parsed; a text that a statement executes
## leaves the parse of the rest of the file where it was. A syntax error ends the file where it
## stands, after the statements before it ran.
write "one"
y = parse("z = 5\n")
write (z) (y)
n = parse("write \"nested\"\nw = 1\n")
write (w)
proc p {
    write "in p" $1
}
p (parse("3\n"))
if (parse("0\n")) write "then" else write (parse("write \"else\"\n7\n"))
for (i = 0; i < 2; i++) { write (parse("i * 10\n")) }
write "last"
