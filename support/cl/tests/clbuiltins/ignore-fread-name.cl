## A variable name that holds more than a name is refused before anything runs.
fwrite in "line"
fclose in
r = fread("in", "v; write ran")
r = fread("in", "v\nwrite ran")
r = fread("in", "v \043\043 comment")
r = fread("in", "v[\"k\"]")
write (v.k)
## Blanks and quotes in the name, or a command's name, would make the assignment a command line:
## refused before a line is read, and nothing runs.
r = fopen("lines", "w")
fputs lines "echo ran > ran.txt\n" "echo ran > ran.txt\n" "echo ran > ran.txt\n" "last\n"
fclose lines
r = fread("lines", "sys \"echo ran > ran.txt\" ")
r = fread("lines", "v w")
r = fread("lines", "sys")
write (fopen("ran.txt", "r"))
r = fread("lines", "got")
write (got)
