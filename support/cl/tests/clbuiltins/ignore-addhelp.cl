addhelp nothing "text\n"
addhelp square
x = 1
addhelp x "text\n"
write done
