## Directory builtins print the system's error text on failure and give -1.
write (mkdir("d1", "d2")) (mkdir("d1"))
write (mkdir("d3", "d1")) (mkdir("d1", "d4"))
write (cd("d1"))
pwd
p = pwd -q
write (p)
write (pwd("-quiet"))
write (cd("nosuch"))
cd ..
sys "echo x > f1"
write (mv("f1", "f2")) (mv("f1", "f3"))
write (rm("f2", "nofile")) (rm("nofile", "d2"))
write (rmdir("d2", "d3", "d4")) (rmdir("d2"))
write (rmdir("d1", "nodir"))
write (getenv("QP44_TEST_SET"))
e = getenv("QP44_TEST_UNSET")
write ("[" + e + "]")
pwd extra
r = cd("d1", "d2")
r = mv("d1")
r = rm()
write done
