## a comment
x = 1 ## trailing comment
x = # 5
