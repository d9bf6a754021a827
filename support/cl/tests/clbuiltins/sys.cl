## Output (standard error too) arrives through the output; the result is the exit status.
r = sys echo one "two  three"
write (r)
write (sys("echo to error >&2; exit 7"))
write (sys("cat; echo input was empty"))
write (sys("kill -TERM $$"))
## CR LF becomes LF, also across the 255-byte reads; other carriage returns stay.
r = sys "printf 'a\\r\\nb\\rc\\r\\n'"
r = sys "printf '%0254d\\r\\nnext\\r\\n' 0"
r = sys "printf '%0254d\\rX\\n' 0"
r = sys "printf 'held at the end\\r'"
write
## A child holds only its three standard streams (ls adds its own reading of the folder).
r = fopen("held.txt", "w")
r = sys "ls /proc/self/fd | tr '\\n' ' '; echo"
fclose held.txt
## The text with its NUL may take 1,024 bytes.
pad = ""
for (i = 0; i < 1012; i++) pad = pad + "x"
cmd = "echo 1023 #" + pad
r = sys (cmd)
write (sys("exit 3 #", pad))
cmd = cmd + "x"
r = sys (cmd)
write not reached
