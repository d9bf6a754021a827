// The command language: clexecute of any text. Output goes nowhere, and every builtin that reaches
// the machine (sys, files, folders, include, parse) is taken out, so the fuzzer can never touch it.
// A step hook bounds loops and calls; each input starts from an empty global scope.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

namespace {

constexpr int kStepBudget = 20000;
int stepsLeft = 0;

int NoOutput(const char *) { return 0; }
void NoHandler(int) {}
int Budget() { return --stepsLeft < 0; }

void Setup() {
    clinit(NoOutput, nullptr, NoHandler);
    for (const char *name : {"sys", "cd", "mkdir", "rmdir", "rm", "mv", "fopen", "fputs", "fwrite", "fread", "fappend",
                             "fclose", "fgets", "feof", "rewind", "include", "directory", "parse", "eval", "clinfo"})
        clremovecommand(name);
    clsetstephook(Budget);
}

// Everything the input defined goes, so the next input starts as this one did.
void Forget() {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    stepsLeft = kStepBudget;
    std::int32_t result = 0;
    clexecute(text.c_str(), &result);
    Forget();
    return 0;
}
