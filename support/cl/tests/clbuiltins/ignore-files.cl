## fopen: modes, a second open in the same mode, another mode, a file that cannot be opened.
write (fopen("f.txt", "w")) (fopen("f.txt", "w"))
r = fopen("f.txt", "r")
r = fopen("f.txt", "rw")
write (fopen("nodir/x.txt", "r"))
## fwrite and fputs share the open file: "a b" then "c".
fwrite out a b
fputs out c
fputs out "" (12) "\n"
fclose out
write (fopen("out", "r")) (fgets("out")) (feof("out"))
e = fgets("out")
write ("[" + e + "]") (feof("out"))
fputs out x
fwrite out x
rewind out
write (fgets("out")) (fgets("out"))
fclose out f.txt
## fappend adds to the end; fgets reads whole lines of any length.
fappend out "more" "words\n"
fclose out
r = fopen("out", "r")
write (fgets("out"))
write (fgets("out"))
write (fgets("out")) (feof("out"))
fclose out
## A file opened by fwrite or fappend is only for writing.
fwrite w1 x
r = fgets("w1")
fappend w2 x
r = fgets("w2")
r = fread("w1", "v")
rewind w1
fclose w1 w2
## A long line comes back whole; a last line without newline sets end of file at once.
long = "0123456789"
long = long + long + long + long + long
long = long + long + long + long + long + long
fwrite lines (long) "\nlast"
fclose lines
r = fopen("lines", "r")
l = fgets("lines")
write (l << 20) (feof("lines"))
write (fgets("lines")) (feof("lines"))
fclose lines
## fread: numbers as integers, other lines as strings, unchanged at end of file.
fwrite data "17\n0x10\ntext here\n-3"
fclose data
v = 0
while (fread("data", "v")) write (v) (mkstr("-x", v))
write (v) (fread("data", "v"))
fclose data
r = fread("data", "9v")
r = fread("data", "a-b")
r = fread("data")
## Files that are not open.
r = feof("none")
r = fgets("none")
fputs none x
rewind none
r = fopen("data", "r")
fclose data none
write (feof("data"))
fclose
write done
