## The same for a literal with a radix prefix.
x = 0x100000000
