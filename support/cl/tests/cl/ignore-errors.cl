## In ignore mode every failing statement is reported and the next statement runs.
write start
"1" + 1
1 + "1"
x = 1 / 0
x = 5
x /= 0
x %= 0
write ("abc" * "(")
write ("abc" * "a)")
write ("abc" * "*")
write ([1] + 1)
write (-"s")
write ([1] < [2])
s = "x"
s++
--s
s ^= "y"
n = 1
n += "y"
[1] = 5
7 = 3
write (1 && "x")
write end
## A failing condition ends the whole text, even in ignore mode.
if ("x") write no
write never
