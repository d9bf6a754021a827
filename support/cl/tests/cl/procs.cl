## Procedures: arguments, count, all arguments, results and recursion.
proc fact { if ($1 <= 1) $$ = 1 else $$ = $1 * (fact ($1 - 1)) }
write (fact (10))
proc fib { if ($1 < 2) $$ = $1 else $$ = (fib ($1 - 1)) + (fib ($1 - 2)) }
write (fib (15))
proc args { write ($#) $* ; write ($1) ($(2)) ($(1 + 2)) }
args a b c
proc pass { args $* extra }
pass x y z
proc str { $$ = "result " + $1 }
r = (str abc)
write (r) (str def)
proc arr { $$ = [1, 2, $1] }
v = (arr 3)
write (v[2])
proc locals x y = 5 z[] { x += 1; z[1] = y; $$ = x + z[1] }
write (locals) (locals)
proc count n { n = $# ; $$ = n }
write (count 1 2 3 4)
## A procedure named like a command is parsed and then discarded.
proc write { x = 1 }
write still the command
## Redefinition replaces the procedure.
proc two { $$ = 2 }
proc two { $$ = 22 }
write (two)
