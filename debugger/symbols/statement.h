// The statement notation: a source position written between '<' and '>': a file name, the lines of
// the include chain separated by ',', and optionally a statement number ("<hello.c 3, 7 1>").
#pragma once

#include "debugger/symbols/idd/idd.h"

// Parses the first statement of the text; "<>" gives an empty position. Error 11 ("invalid
// statement") with "expected linenumber", "expected >" or "expected more".
ScopePath ParseStatement(const char *text);
