## clsymbol classifies a word: 0 nothing, 1 a set variable, 2 a procedure, 3 a command or keyword.
write (clsymbol("x"))
x = 1
write (clsymbol("x")) (clsymbol("write")) (clsymbol("while"))
proc p v w { write in p (clsymbol("v")) (clsymbol("w")) (clsymbol("p")); v = 2; write (clsymbol("v")) }
p
write (clsymbol("v"))
## The listings: global variables, procedures, commands.
s = "text"
a.b = 1
clsymbol -vars
clsymbol -procs
clsymbol -vars -procs
clsymbol -all
clsymbol
showprocs
## clinfo: 1 traces files, 2 also calls, 3 also every operation; 0 ends it.
clinfo 1
parse "directory \"nowhere\""
clinfo 2
p 5
clinfo 0
clinfo 3
y = 1
clinfo 0
write (x)
