The input of the copy program: more than one piece of ten bytes,
a second line, and a last line without its newline.
x