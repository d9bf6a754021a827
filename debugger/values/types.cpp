/*
 * Follows alias and qualified types to the type they stand for, finds aliases by name, and works
 * out how many bits a value takes. Types come from the Idd calls by unit and id, and a failed
 * fetch ends in RaiseDatabaseError. The size rules sit in the TypeSizeBits overload that takes a
 * fetch function; the other overload supplies the database and the current word size to it.
 */
#include "debugger/values/types.h"

#include <cstring>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/symbols/program.h"

namespace {

bool IsAliasOrQualified(const DebugType &type) {
    return type.kind == DebugType::kAlias || type.kind == DebugType::kQualified;
}

// The word size of the current space's processor, 4 when it names none.
int CurrentWordSize() {
    SpaceTable *spaces = theDebugger ? theDebugger->spaceTable.get() : nullptr;
    int id = -1;
    // Any link of this chain may be absent, for instance before a debugger exists, so each is
    // tested before the next is used.
    if (!spaces || !spaces->context || !spaces->context->GetSpace(&id))
        return 4;
    AddressSpace *space = spaces->Find(id);
    CpuCore *core = space ? space->CoreIfKnown() : nullptr;
    return core ? core->wordSize : 4;
}

} // namespace

DebugType FetchResolvedType(std::int32_t scuId, std::int32_t typeId) {
    DebugType type;
    if (!IddType(scuId, typeId, &type))
        RaiseDatabaseError();
    return ResolveType(scuId, type);
}

DebugType ResolveType(std::int32_t scuId, const DebugType &type) {
    DebugType resolved = type;
    // Loading refuses chains that loop; the bound keeps a damaged unit from hanging the debugger.
    for (int steps = 0; IsAliasOrQualified(resolved); ++steps) {
        // The error names the type the walk began with, not the one it had reached.
        if (steps > 10000)
            DebugError(22, "type chain loops at type %d", static_cast<int>(type.id));
        DebugType next;
        if (!IddType(scuId, resolved.target, &next))
            RaiseDatabaseError();
        resolved = std::move(next);
    }
    return resolved;
}

int FindTypeByName(std::int32_t scuId, const char *name, DebugType *type) {
    for (const DebugType *t = IddTypeFirst(scuId); t; t = IddTypeNext(scuId, t)) {
        // A type without a name is skipped before strcmp could read it.
        if (t->kind == DebugType::kAlias && t->name && std::strcmp(t->name, name) == 0) {
            *type = ResolveType(scuId, *t);
            return 1;
        }
    }
    return 0;
}

std::int32_t TypeSizeBits(std::int32_t scuId, const DebugType &type) {
    return TypeSizeBits(type, CurrentWordSize(), [scuId](std::int32_t id) {
        DebugType target;
        if (!IddType(scuId, id, &target))
            RaiseDatabaseError();
        return target;
    });
}

std::int32_t TypeSizeBits(const DebugType &type, int wordSize,
                          const std::function<DebugType(std::int32_t)> &fetch) {
    DebugType resolved = type;
    // Loading refuses chains that loop; the bound keeps a damaged unit from hanging the debugger.
    for (int steps = 0; IsAliasOrQualified(resolved); ++steps) {
        if (steps > 10000)
            DebugError(22, "type chain loops at type %d", static_cast<int>(type.id));
        resolved = fetch(resolved.target);
    }
    switch (resolved.kind) {
    case DebugType::kSigned:
    case DebugType::kUnsigned:
    case DebugType::kFloat:
    case DebugType::kEnum:
    case DebugType::kStruct:
    case DebugType::kPointer:
        return resolved.sizeBits;
    case DebugType::kArray:
        // For an array, sizeBits is used as the size of one element: 10 elements of 32 bits give
        // 320. The unsigned product wraps on overflow, where a signed one would be undefined.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(resolved.count) *
                                         static_cast<std::uint32_t>(resolved.sizeBits));
    case DebugType::kFunction:
        return wordSize * 8;
    default:
        return -1;
    }
}
