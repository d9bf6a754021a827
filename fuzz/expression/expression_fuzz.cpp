// The C expression lexer and parser: each input is the text of an expression, read in a fixed scope
// of the expression tests' debug file (scopes.dbg, rendered once with the fixture generator's
// library): the innermost block of `main` and the body of `Stack::push`, without a program or a
// task, so that every lookup step but the program's symbols runs. Each parse is freed again.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "debugger/symbols/idd/idd.h"
#include "debugger/values/expression.h"
#include "support/base/exceptions.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

struct Unit {
    std::int32_t scuId = -1;
    std::int32_t blocks[2] = {-1, -1};
};

// The unit of hello.c and two blocks of it: the innermost scope of main and the body of Stack::push.
Unit Load() {
    Unit unit;
    std::ifstream in(SCOPES_DESCRIPTION);
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = "/tmp/expression_fuzz_" + std::to_string(::getpid()) + ".dbg";
    zobjgen::Generator generator;
    zobjgen::Bytes bytes = generator.Render(description);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::int32_t lku = IddLoad(path.c_str());
    ::unlink(path.c_str());
    IddScuInfo info{};
    if (lku < 0 || !IddScuByIndex(lku, 0, &info))
        return unit;
    unit.scuId = info.scuId;
    for (const DebugBlock *b = IddBlockFirst(info.scuId); b; b = IddBlockNext(info.scuId, b)) {
        if (b->kind == DebugBlock::kLineRange && b->position.Count() > 0 && b->position.Lines()[0] == 14)
            unit.blocks[0] = b->id;
        if (b->kind == DebugBlock::kDefinition && b->name && std::string(b->name) == "Stack::push")
            unit.blocks[1] = b->body;
    }
    return unit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const Unit unit = Load();
    if (size == 0 || unit.scuId < 0)
        return 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    ExpressionScope scope;
    scope.resolved = true;
    scope.scuId = unit.scuId;
    scope.blockId = unit.blocks[data[0] & 1];
    ExpressionNode node;
    GuardedRegion([&] { ParseExpression(scope, text.c_str(), &node); });
    FreeExpression(&node);
    return 0;
}
