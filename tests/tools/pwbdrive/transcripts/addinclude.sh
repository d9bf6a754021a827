# main.c gains an #include of a header that is there, after the project was saved
printf '#include "main.h"\nint main;\n' > main.c
touch main.h
