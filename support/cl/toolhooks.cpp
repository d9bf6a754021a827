/*
 * Thin adapters between the command language and the C standard streams: two output callbacks
 * share one writer, a third supplies input lines, and the rest copies out error parts and sets
 * script variables.
 */
#include "support/cl/toolhooks.h"

#include "support/cl/cl.h"

#include <cstdio>
#include <cstring>

namespace {
int WriteText(const char *text, std::FILE *stream) {
    if (!text)
        return 0;
    if (std::strcmp(text, "\n") == 0)
        std::fputc('\n', stream);
    else
        std::fputs(text, stream);
    return 1;
}
} // namespace

int ConsoleOutputHook(const char *text) { return WriteText(text, stderr); }

int ConsoleStandardOutputHook(const char *text) { return WriteText(text, stdout); }

int ConsoleMoreInput(const char **text) {
    static char line[512];
    // At the end of input the caller's pointer is left unchanged. A piece without a newline is
    // part of a longer line or the unterminated end of the input.
    if (!std::fgets(line, sizeof line, stdin))
        return 0;
    *text = line;
    return 1;
}

void cllasterror(const char **message, const char **file, const char **statement, int *line,
                 const char **detail) {
    if (message)
        *message = cllasterrormessage();
    if (file)
        *file = cllasterrorfile();
    if (statement)
        *statement = cllasterrorcommand();
    if (line)
        *line = cllasterrorline();
    if (detail)
        *detail = cllasterrordetail();
}

void SetHelpVariables() {
    const struct {
        const char *name;
        int value;
    } kVariables[] = {
        {"help_all", 7}, {"help_long_and_ext", 6}, {"help_extended", 4}, {"no_args", 2}, {"args", 3}};
    for (const auto &v : kVariables)
        clsetintvariable(v.name, v.value);
}
