## A variable name that holds more than a name is refused before anything runs.
fwrite in "line"
fclose in
r = fread("in", "v; write ran")
r = fread("in", "v\nwrite ran")
r = fread("in", "v \043\043 comment")
r = fread("in", "v[\"k\"]")
write (v.k)
