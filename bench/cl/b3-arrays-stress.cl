## B3: an array of 200,000 elements.
proc main a[] i s {
  for (i = 0; i < 200000; i++) a[i] = i & 1023
  for (i = 0; i < 200000; i++) s += a[i]
  $$ = s
}
write (main)
