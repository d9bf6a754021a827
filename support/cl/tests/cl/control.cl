## if, while and for, with numeric-string conditions.
if ("12") write twelve is true
if ("0") write no else write zero is false
if (0x10) write hex true
x = 3
while (x) { write x (x); x-- }
for (i = 0; i < 3; i++) write i (i)
for (; x < 2;) x++
write x (x)
for (i = 0; i < 2; i++) {
  for (j = 0; j < 2; j++) write (i) (j)
}
if (1) if (0) write inner else write nearest else
write after
if (0) {
  write no
} else {
  write otherwise
}
## Short-circuit results.
write (0 && undefined_one) (1 || undefined_two) (5 && 3) (0 || 7) (0 || 0) (2 && 0)
a = 1; b = 0; c = 1
write (a && (b || c)) (b && (a || undefined_three)) (a || undefined_four && 0)
## Separators and terminators.
a = 1; b = 2
{ a = 3 }
{ b = 4; }
write (a) (b)
{}
{
}
write done
