## B3: an array of 20,000 elements.
proc main a[] i s {
  for (i = 0; i < 20000; i++) a[i] = i * 2
  for (i = 0; i < 20000; i++) s += a[i]
  $$ = s
}
write (main)
