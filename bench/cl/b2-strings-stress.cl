## B2: a string built of 20,000 "ab", then slices of it.
proc main s i n t {
  s = ""
  for (i = 0; i < 20000; i++) s += "ab"
  for (i = 0; i < 1000000; i++) {
    t = s << ((i & 63) + 1)
    if ((t / "ba") != t) n++
  }
  $$ = n
}
write (main)
