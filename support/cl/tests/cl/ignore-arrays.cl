## Array errors.
a = [1, 2]
a = 5
n = 5
n = [1]
s = "x"
s[1] = 2
a[a] = 1
a[""] = 1
x = ["" => 1]
x = [[1] => 1]
## Parent and child assignment.
p.c.d = 1
p = p.c
p.c = p
a[5] = a
a.q.r = [1]
a.q = a.q.r
write end
## A field of a scalar fails in a control, which ends the text even in ignore mode.
s.f = 1
write never
