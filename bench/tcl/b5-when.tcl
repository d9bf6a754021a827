set n 0
proc w {} { global n total; incr n; set total $n }
proc main {} { for {set i 0} {$i < 1000000} {incr i} { w } }
main
puts $total
