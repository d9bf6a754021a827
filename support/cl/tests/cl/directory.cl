directory lib
include libfile.cl
write never
