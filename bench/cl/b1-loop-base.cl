## B1: an integer loop.
proc main s i {
  for (i = 0; i < 1000000; i++) s += i & 255
  $$ = s
}
write (main)
