write "ran"
x = (1 +
