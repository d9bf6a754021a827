// What the targets that run command-language text share: the builtins that reach the machine (sys,
// files, folders, include, parse) are taken out, a step hook bounds loops and calls, and what one
// input defined is forgotten before the next.
#pragma once

#include <string>
#include <vector>

#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

namespace fuzzcl {

inline int stepsLeft = 0;

inline int Budget() { return --stepsLeft < 0; }

// Call after clinit and after anything that registers commands.
inline void Confine() {
    for (const char *name : {"sys", "cd", "mkdir", "rmdir", "rm", "mv", "fopen", "fputs", "fwrite", "fread", "fappend",
                             "fclose", "fgets", "feof", "rewind", "include", "directory", "parse", "eval", "clinfo"})
        clremovecommand(name);
    clsetstephook(Budget);
}

// The budget of one input.
inline void StartInput(int steps) { stepsLeft = steps; }

// Everything the input defined goes, so the next input starts as this one did.
inline void Forget() {
    std::vector<std::string> names;
    clstartscope(nullptr);
    while (CLVariable *v = clnextvariable())
        names.push_back(v->name);
    for (const std::string &name : names)
        clremovevariable(name.c_str());
    names.clear();
    clstartprocedures();
    while (const char *name = clnextprocedure())
        names.push_back(name);
    for (const std::string &name : names)
        clremoveprocedure(name.c_str());
    clremovewhens(-1);
    clseterrormode(kCLErrorStop);
}

} // namespace fuzzcl
