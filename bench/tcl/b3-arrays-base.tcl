proc main {} {
  for {set i 0} {$i < 20000} {incr i} { set a($i) [expr {$i * 2}] }
  set s 0
  for {set i 0} {$i < 20000} {incr i} { incr s $a($i) }
  puts $s }
main
