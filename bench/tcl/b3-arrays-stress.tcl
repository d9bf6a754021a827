proc main {} {
  for {set i 0} {$i < 200000} {incr i} { set a($i) [expr {$i & 1023}] }
  set s 0
  for {set i 0} {$i < 200000} {incr i} { incr s $a($i) }
  puts $s }
main
