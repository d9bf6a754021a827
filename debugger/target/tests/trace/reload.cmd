## A fresh qp44run reads back the trace that wrap.in dumped.
core
traceload t
tracebuffer -p
tracedump
quit
