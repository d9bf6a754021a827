## Records for an event run oldest first; their value is the id; `when ()` takes every event.
a = when (3) n { n++; write A run (n) }
b = when (3) { write B }
c = when () { write any }
write ids (a) (b) (c)
event 3
forcewhen 4
remove (c)
## A failing body is reported with the event number and the others still run.
f = when (3) { write F; x = nosuch + 1 }
event 3
remove (f)
## A body that signals its own event is stopped by the call-depth limit, not by the host.
d = when (5) { event 5 }
event 5
remove (d)
## Removal by id while running fails; a body may remove itself.
r = when (6) { remove (r) }
event 6
remove (r)
when (7) { write once; remove }
event 7
event 7
write end
