proc p { x = $* }
