## eval calls a procedure, else a command, with the remaining arguments as they are.
proc add { write ($1 + $2); $$ = $1 + $2 }
r = eval("add", 2, 3)
write (r)
r = eval add 2 3
write (r)
eval write -x 255
r = eval("mknum", "0x20")
write (r)
eval nosuch 1
eval if
eval
proc q { eval q }
q
write done
