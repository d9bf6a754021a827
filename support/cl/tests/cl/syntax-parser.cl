write "runs before the error"
x = (1 +
