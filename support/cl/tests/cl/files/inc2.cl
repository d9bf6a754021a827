## A second file: its statements run, and a failure reports its file and line and the calls.
write in inc2
proc deeper {
  write deeper $1
  x = missing_variable
}
proc deep { deeper $1 }
