// The regular-expression search behind the language's `*` operator.
#include "support/cl/cl.h"
#include "support/cl/clinternal.h"
#include "support/regex/regex.h"

namespace {
// Every failure of the engine becomes a command-language error 4 carrying its message.
void RaiseRegexError(const char *message, int) { clraiseerror(4, "%s", message); }
} // namespace

const char *clregexmatch(const char *pattern, const char *text, int *length) { return match(pattern, text, length); }

void clinstallregexerrors() { rxseterrorfunction(RaiseRegexError); }
