## parse runs a text and gives its result; a failing text prints its report and goes on.
r = parse "x = 6 * 7"
write (r) (x)
r = parse("write parsed")
parse "write (1 +"
parse "y = undefinedvariable + 1"
write after
proc deep { parse "deep" }
deep
write survived
parse
write not reached
