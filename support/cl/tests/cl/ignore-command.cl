## In the ignore mode a failing command is named in its own report only: the errors that follow
## outside any command carry no name, and a later command's error carries that command's name.
rewind "never-opened"
write (z)
x = undefined
proc p {
  rewind "also-never-opened"
  write ("in p: " + $1)
}
p
q = 1 + "x"
fclose "never-opened"
write end
