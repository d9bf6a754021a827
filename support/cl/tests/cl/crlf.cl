x = 1
write crlf (x)
include crlf-inc.cl
