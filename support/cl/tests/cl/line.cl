write one
#line 100 other.cl
proc f { x = unset_in_f }
write two
f
