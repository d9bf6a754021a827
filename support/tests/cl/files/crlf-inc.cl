write included
y = z
