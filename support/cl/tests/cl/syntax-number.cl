## A number literal that does not fit in 32 bits is an error that names it, never another number.
write (4294967295)
x = 99999999999999999999
write "not reached"
