## Subscripts, fields and array literals.
a[1] = 5
write (a["1"]) (a[1])
a.k = 2
write (a["k"]) (a.k)
a[1 + 1] = "two"
write (a[2]) (a["2"])
c = [10, 20, "x" => 30, 40]
## A plain element takes the number of elements already held as its key.
write (c[0]) (c[1]) (c.x) (c[3])
d = ["k" => 1, "k" => 2, 1 => "one"]
write (d.k) (d[1])
n.inner.deep = 7
write (n.inner.deep) (n["inner"]["deep"])
## Deep copy.
b = a
a[1] = 99
write (b[1]) (a[1])
m = n
n.inner.deep = 8
write (m.inner.deep) (n.inner.deep)
## Equality.
write (b == b) (a == b) (a != b) ([1, 2] == [1, 2]) ([1, 2] == [2, 1]) (["a" => [1]] == ["a" => [1]])
write ([1, "x"] == [1, "x"]) ([1] == ["1"]) ([] == [])
## An unset target takes any type; a set one keeps an array an array.
e = [1]
e = [2, 3]
write (e[1])
f = 1
f = "text"
write (f)
