## Formats apply to the next value only; words that are no numbers print as they are.
write -x 255 abc
write -d (-5) -u (-1) -x 0 -o 8 -b 5 -c 65 -c 7 -x (-1)
write -x 0x1f -b "#f" -x word -o
## "-n" anywhere before "--" is an option for the whole command.
write a -n
write
write -n a -n b
write
write -n a
write
## After "--" every word is a value.
write -- -n -x 10
write -x 10 -- -x 10
write a -- b -- c
write
write --
## Integers from expressions and strings that read as numbers.
x = 42
write (x) -x (x) -u ("7") -x " 16 "
## Arrays: one line per element in the table's order, nested arrays as <array>.
a = [1, "two", [3], -4]
write (a)
write -x (a) tail
b.name = "box"
b.size = 300
write -n -x (b)
write -- end
e = []
write (e) empty
