## clerror -i: an error is reported and the script goes on at the next statement.
clerror -i
x = nosuch + 1
clerror -ignore
clerror "100%d %s % as it stands"
write goes on
clerror -stop
clerror -i
clerror -s
clerror
## remove: a procedure, a variable (reported only to the operation trace), a when statement.
proc p { }
remove p
write (clsymbol("p"))
v = 1
remove v
write (clsymbol("v"))
v2 = 2
clinfo 8
remove v2
clinfo 0
w = when (3) { write never }
remove (w)
event 3
remove nothing
## In stop mode an error ends the text.
clerror "stopped at %d%%"
write not reached
