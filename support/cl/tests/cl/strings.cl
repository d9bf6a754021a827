## String operators.
write ("ab" + "cd") ("abcabc" - "b") ("abc" - "x") ("abc" - "")
write ("key=value" / "=") ("key=value" % "=") ("abc" / "x") ("abc" % "x") ("abc" / "")
write ("abc" << 2) ("abc" << 5) ("abc" << 0) ("abc" >> 2) ("abc" >> 5) ("abc" >> -1) end
write ("a c" | "xbz") ("abcd" | "xy") ("abc" & " x ") end
write ("  ab" & "xxxx") ("ab" & "x x") end
write (!"MiXeD 1") (~"MiXeD 1")
write ("abc" == "abc") ("abc" != "abd") ("abc" < "abd") ("ab" < "abc") ("b" > "abc") ("a" <= "a") ("b" >= "c")
write ("hello world" * "o w.r") ("hello" * "l+") ("abc" * "x") ("aXbXc" * "[A-Z]b") end
s = "one"
s += " two"
s -= "one "
write (s)
s = "key=value"; s /= "="; write (s)
s = "key=value"; s %= "="; write (s)
s = "abcdef"; s <<= 3; write (s)
s = "abcdef"; s >>= 2; write (s)
s = "a c"; s |= "xbz"; write (s)
s = "abc"; s &= " x "; write (s) end
s = "hello"; s *= "l+o"; write (s)
