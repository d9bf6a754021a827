proc main {} { set s ""
  for {set i 0} {$i < 20000} {incr i} { append s "ab" }
  set n 0
  for {set i 0} {$i < 20000} {incr i} {
    set t [string range $s 0 [expr {$i & 63}]]
    if {[string first "ba" $t] >= 0} { incr n } }
  puts $n }
main
