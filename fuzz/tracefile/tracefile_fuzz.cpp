// The trace data file reader (`traceload`) over a file's bytes: every line's word into a store,
// which is then walked from its start and from a seek into it.
#include "debugger/target/tracestore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    std::vector<char> bytes(data, data + size);
    std::FILE *file = fmemopen(bytes.data(), bytes.size(), "r");
    if (!file)
        return 0;
    TraceStore store;
    std::int64_t count = 0;
    ReadTraceData(file, store, &count);
    std::fclose(file);
    if (static_cast<std::size_t>(count) != store.Total())
        __builtin_trap();
    TraceReader reader(&store);
    std::size_t walked = 0;
    for (; !reader.AtEnd(); reader.Advance())
        ++walked;
    if (walked != store.Total() ||
        (store.Total() > 0 && !reader.Seek(static_cast<std::int64_t>(store.Total() - 1))))
        __builtin_trap();
    return 0;
}
