write before
include self.cl
write never
