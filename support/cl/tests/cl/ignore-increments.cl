## Failing increments and assignments to a non-variable.
u++
s = "x"
s++
++s
5++
(1 + 2) = 4
[1, 2] = 3
x = 1 = 2
write end
