## Recursion without end and a file including itself stop with an error.
proc p { p }
p
