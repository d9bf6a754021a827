write before
here:
write after
