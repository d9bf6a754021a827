## Every topic in the order added.
help
## Commands and keywords, procedures with and without help, variables, unknown names.
proc square v { $$ = v * v }
proc cube v { $$ = v * v * v }
addhelp square "square value\n  the value times itself\n"
count = 3
help mkstr clerror clsymbol while square cube count nothing
help sys token pwd remove write eval clinfo mknum parse
