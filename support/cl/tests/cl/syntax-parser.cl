write nothing runs
x = (1 +
