write in inc1
fromfile = 42
