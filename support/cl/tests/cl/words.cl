## Word arguments are always strings; parenthesised arguments are expressions.
x = 5
write x (x) (x + 1) "a b" <z y> 007 (007) -- -n
write (x, x * 2) ("s" + "t") ; write second
write a,b
proc show { write count ($#) first $1 ; write all $* }
show 1 (1 + 1) "three" <four>
proc none { write count ($#) }
none
## `else` in word mode ends the words.
if (x == 5) write five else write other
if (x == 6) write six else write not six
## A use of a procedure before its definition in the same text reads as a variable.
later = 3
write (later)
proc later2 { write later2 ran }
later2
