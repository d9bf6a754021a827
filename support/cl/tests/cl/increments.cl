## Increments need a set integer variable.
i = 5
write (i++) (i) (++i) (i--) (--i) (-i++) (i)
a[1] = 1
a[1]++
write (a[1])
write (i++ + ++i)
