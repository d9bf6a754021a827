write before
include no-such-file.cl
write never
