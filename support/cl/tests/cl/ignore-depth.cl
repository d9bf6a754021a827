proc p { p }
p
write after the deep recursion
