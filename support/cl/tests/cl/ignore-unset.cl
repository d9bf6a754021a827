## Reading an unset variable fails, and the variable read is removed from a global or an
## array table; unset locals stay.
write (z)
write (z)
a[1] = 1
write (a[2])
write (a.q)
write (a[1])
g[1] = "global"
proc p l[] {
  l[2] = "local"
  write (l[1])
  write (g[1])
}
p
write (g[1])
proc q { write ($$) }
q
write end
