## token: spaces, tabs and newlines separate; runs count as one; -l splits at newlines only.
write (token("a  b c", 2))
write (token("a b", 5)) end
write (token("x\ny z", 2, "-l"))
write (token("x\ny z", 2))
write (token("  lead\ttab", 1)) (token("  lead\ttab", 0)) (token("  lead\ttab", 2))
write (token("one two", "-line", 1))
t = token("a b")
t = token("a b", "x")
## mkstr: format words, numbers in strings, anything else as it is.
write (mkstr("-b", 5)) (mkstr("x")) (mkstr(255)) (mkstr("-x", 255)) (mkstr("-u", -1)) (mkstr("-o", 8))
write (mkstr("-c", 97)) (mkstr("-d", "0x10")) (mkstr("-x", "abc")) (mkstr("007"))
write (eval mkstr -x 16)
s = mkstr -b 5
write (s)
s = mkstr()
s = mkstr("-q", 5)
s = mkstr("-x", 1, 2)
a = [1]
s = mkstr(a)
## mknum: integers stay, strings are read as numbers.
write (mknum(12)) (mknum("0x10")) (mknum("#ff")) (mknum("0b101")) (mknum(" -3 "))
n = mknum("12ab")
n = mknum(a)
n = mknum()
write done
