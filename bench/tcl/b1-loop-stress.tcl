proc main {} { set s 0
  for {set i 0} {$i < 10000000} {incr i} { incr s [expr {$i & 255}] }
  puts $s }
main
