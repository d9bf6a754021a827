## B5: `when` dispatch: one record run by a million events.
when (3) n { n++; total = n }
proc main i { for (i = 0; i < 1000000; i++) event 3 }
main
write (total)
