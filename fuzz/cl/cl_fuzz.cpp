// The command language: clexecute of any text. Output goes nowhere, and every builtin that reaches
// the machine is taken out (fuzz/safecl.h), so the fuzzer can never touch it. A step hook bounds
// loops and calls; each input starts from an empty global scope.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/safecl.h"

namespace {
int NoOutput(const char *) { return 0; }
void NoHandler(int) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool ready = [] {
        clinit(NoOutput, nullptr, NoHandler);
        fuzzcl::Confine();
        return true;
    }();
    (void)ready;
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    fuzzcl::StartInput(2000);
    std::int32_t result = 0;
    clexecute(text.c_str(), &result);
    fuzzcl::Forget();
    return 0;
}
