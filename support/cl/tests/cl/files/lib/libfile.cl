write in the library file
fromlib = 7
y = missing_in_lib
