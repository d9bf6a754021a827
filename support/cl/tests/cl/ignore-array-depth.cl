## Arrays nest at most 256 deep, however the nesting is made; deeper is refused.
p = "a"
i = 0
while (i < 255) { p += ".x"; i++ }
parse (p + ".x = 1")
b = a
write (a == b)
parse (p + ".y.z = 1")
c.y = a
d = [a]
proc deeper { $$ = $1 ; $$.x = $1 }
e = (deeper (a))
## A long path fails at once rather than making thousands of levels.
p = "f"
while (i < 100000) { p += ".x"; i++ }
parse (p + " = 1")
g = f
write done
