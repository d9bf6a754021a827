#include "support/cl/toolhooks.h"

#include "support/cl/cl.h"

#include <cstdio>
#include <cstring>

int ConsoleOutputHook(const char *text) {
    if (!text)
        return 0;
    if (std::strcmp(text, "\n") == 0)
        std::fputc('\n', stderr);
    else
        std::fputs(text, stderr);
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
