## A line read by fread is stored as a value and never runs: quotes, backslashes and comment
## marks stay as they are.
r = fopen("in", "w")
fputs in "say \"hi\" \\ back \043\043 not a comment\n" "x\"; sys \"echo ran > ran.txt\"; y = \"\n" "\\\n" "5 \n"
fclose in
while (fread("in", "line")) write -- (line)
write (fopen("ran.txt", "r"))
## The variable name is a path.
fwrite in2 "first\n0b11\n"
fclose in2
a[1] = 0
r = fread("in2", "a[1]")
r = fread("in2", "b.c")
write -n (a)
write -n (b)
## Files that may be read but not written are read.
sys "printf 'read only\n' > ro.txt; chmod 0444 ro.txt"
write (fread("ro.txt", "v")) (v)
## A system file that no one may open for writing, where there is one.
cpus = "/sys/devices/system/cpu/possible"
r = sys("test -r", cpus)
if (r == 0) write (fread(cpus, "v")) else write 1
