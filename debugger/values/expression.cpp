/*
 * Turns the text of a C expression into a tree of ExpressionNode and binds its names to debug
 * information while reading. The lexer hands each name to a resolver as soon as it is read, so the
 * parser receives a type name, a number, an identifier with its address or a member of "this", and
 * can tell a cast from a parenthesis. The scope supplies the unit, block and frame for that
 * lookup, taken from the debugger's context and worked out on first use. Faults leave through
 * DebugError, which does not return.
 */
#include "debugger/values/expression.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/symbols/program.h"
#include "debugger/values/frames.h"
#include "debugger/values/task.h"
#include "debugger/values/types.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"

namespace {

// Blocks may have no name; the null test keeps the comparison with std::string defined, and an
// unnamed block matches nothing.
bool Named(const DebugBlock &block, const std::string &name) { return block.name && name == block.name; }

} // namespace

// ---- The scope ----

ExpressionScope ExpressionScope::FromContext() {
    // Builds the scope from what the context has chosen. Without a debugger, a space table or a
    // context the scope stays at its defaults, and the methods below must cope with a null
    // program.
    ExpressionScope scope;
    SpaceTable *spaces = theDebugger ? theDebugger->spaceTable.get() : nullptr;
    if (!spaces || !spaces->context)
        return scope;
    DebugContext &context = *spaces->context;
    int program = -1;
    // The program chosen in the context goes first; the current program is asked for when the
    // first call gives nothing.
    if (context.GetProgram(&program) || context.GetCurrentProgram(&program))
        scope.program = Programs().Find(program);
    // A position counts when a program is there to find its block in. Marking the scope resolved
    // makes the position's block win over the block of the task's frame; ResolvedFrame may still
    // fetch that frame for reading locals.
    if (context.GetLocation(&scope.position) && scope.program) {
        scope.hasPosition = true;
        scope.program->FindBlockAtPosition(scope.position, &scope.scuId, &scope.blockId);
        scope.resolved = true;
    }
    scope.hasTask = context.GetTask(&scope.taskid) != 0;
    scope.hasFrame = context.GetFrame(&scope.frameid) != 0;
    return scope;
}

// The context task's frame (the one chosen, else the innermost) when it lies in the scope's program.
Frame *ExpressionScope::ContextFrame() {
    // With a task given, that task is used. With neither task nor position, the context's task
    // stands in. With a position alone the result is null, so the lookup stays static and locals
    // in a frame have no address.
    DebugTask *task = nullptr;
    if (hasTask)
        task = Tasks().Get(taskid);
    else if (!hasPosition) {
        int id = -1;
        SpaceTable *spaces = theDebugger ? theDebugger->spaceTable.get() : nullptr;
        if (spaces && spaces->context && spaces->context->GetTask(&id))
            task = Tasks().Find(id);
    }
    if (!task)
        return nullptr;
    // The backtrace must be brought up to date before its frames are searched, and it may still be
    // null afterwards.
    task->FullBacktrace();
    Frame *frame = nullptr;
    // A frame number that the backtrace does not hold is error 2, not a silent fall back to
    // another frame.
    if (hasFrame) {
        frame = task->backtrace ? task->backtrace->Find(frameid) : nullptr;
        if (!frame)
            DebugError(2, "%d", frameid);
    } else if (task->backtrace) {
        frame = task->backtrace->LastFrame();
    }
    // A frame of another program is dropped: its unit and block would be combined with this
    // scope's program, whose section bases and symbols give the addresses.
    return frame && frame->section && frame->section->program == program ? frame : nullptr;
}

// Fixes the unit and block once, on first demand, because it may cost a backtrace. A scope with a
// position and no task keeps the unit and block it was given. Otherwise the frame supplies them,
// or both become -1, which the name lookup reads as "no block to search".
void ExpressionScope::Resolve() {
    if (resolved)
        return;
    // Raised before the work, so that the lookup runs once for this scope.
    resolved = true;
    if (hasTask || !hasPosition) {
        if (Frame *frame = ContextFrame()) {
            frame_ = frame;
            // Records that the frame was already sought, so ResolvedFrame does not walk the stack
            // again.
            frameLooked_ = true;
            scuId = frame->scuId;
            blockId = frame->block;
            frameBase = frame->frameBase;
            return;
        }
        scuId = -1;
        blockId = -1;
    }
}

std::int32_t ExpressionScope::Unit() {
    Resolve();
    return scuId;
}

std::int32_t ExpressionScope::Block() {
    Resolve();
    return blockId;
}

// ResolvedFrame is called for its effect: it fills frameBase when a frame is found. Without one
// the field keeps the value it had.
std::uint32_t ExpressionScope::FrameBase() {
    ResolvedFrame();
    return frameBase;
}

// Gives the frame whose memory holds the locals, or null. It is the frame found by Resolve, or one
// looked up here, at most once, when the block came from a position.
Frame *ExpressionScope::ResolvedFrame() {
    Resolve();
    // A position names the block that names are looked up in; a local still lives in the task's
    // frame, so a position given with a task reads its autos there.
    if (!frame_ && !frameLooked_ && hasPosition && hasTask) {
        frameLooked_ = true;
        if (Frame *frame = ContextFrame()) {
            frame_ = frame;
            frameBase = frame->frameBase;
        }
    }
    return frame_;
}

// ---- Variable addresses ----

int VariableAddress(ExpressionScope &scope, std::int32_t scuId, std::int32_t definitionBlock,
                    std::uint32_t *address) {
    // Gives 1 and the address for a function or a variable with a place in memory, and 0 for other
    // blocks, such as type definitions, or when no program is there to relocate against. Callers
    // take 0 as "try the next meaning of the name"; a variable that exists but cannot be reached
    // is an error instead, which ends the lookup.
    DebugBlock definition = FetchBlock(scuId, definitionBlock);
    if (definition.kind != DebugBlock::kDefinition)
        return 0;
    const char *name = definition.name ? definition.name : "";
    // A function's value is an offset within its section: with the section loaded at 0x1000 and a
    // value of 0x20 the address is 0x1020. Static variables below are computed the same way.
    if (definition.definition == DebugBlock::kFunctionDef) {
        if (!scope.program)
            return 0;
        *address =
            scope.program->SectionBase(definition.section) + static_cast<std::uint32_t>(definition.value);
        return 1;
    }
    if (definition.definition != DebugBlock::kVariable)
        return 0;
    switch (definition.access) {
    case DebugBlock::kFrameValue:
    case DebugBlock::kFrameReference: {
        Frame *frame = scope.ResolvedFrame();
        // Frame offsets mean something only in a frame of the unit that defines the variable, so a
        // missing frame or one of another unit is error 13.
        if (!frame || frame->scuId != scuId)
            DebugError(13, "%s", name);
        // The definition must lie in a scope on the way from the frame's block to its function.
        bool found = false;
        // Walks outwards through the parents of the frame's block until it meets the scope that
        // holds the definition. Reaching the function's own definition block first means the
        // variable belongs to a block where the task does not stand, or to another function, and
        // its offset would point at unrelated words.
        for (std::int32_t id = frame->block; id >= 0 && !found;) {
            DebugBlock block = FetchBlock(scuId, id);
            if (block.kind == DebugBlock::kScope && definition.parent == id)
                found = true;
            if (!found && block.kind == DebugBlock::kDefinition && block.definition != DebugBlock::kVariable)
                break;
            id = block.parent;
        }
        if (!found)
            DebugError(13, "%s", name);
        // The frame base already holds every workspace adjustment between the code and its
        // function, and frame offsets count from it in every scope of the function (as the
        // backtrace's parameters do): adding the adjustments of the scopes passed again would move
        // a parameter or an outer local by those words when the task stands in a nested block.
        auto wordSize = static_cast<std::uint32_t>(frame->space ? frame->space->WordSize() : 4);
        *address = scope.FrameBase() + static_cast<std::uint32_t>(definition.value) * wordSize;
        // A parameter passed by reference: the frame holds the address of the object.
        if (definition.access == DebugBlock::kFrameReference) {
            // The word is read from the target here, during parsing, so the node's address is that
            // of the object itself and later evaluation needs no extra step for references.
            if (!frame->space || !frame->space->memory)
                DebugError(13, "%s", name);
            *address = frame->space->memory->PeekWord(*address, 0);
        }
        return 1;
    }
    case DebugBlock::kOptimised:
        // The variable has no place in memory. DebugError does not return, so control does not run
        // on into the static case.
        DebugError(28, "%s", name);
    case DebugBlock::kStatic:
        if (!scope.program)
            return 0;
        *address =
            scope.program->SectionBase(definition.section) + static_cast<std::uint32_t>(definition.value);
        return 1;
    default:
        DebugError(17, "Unsupported variable access method");
    }
}

// ---- Name lookup in a scope ----

namespace {

// Finds what a name means in a scope, trying the meanings in a fixed order so that inner ones hide
// outer ones: local, class member, module or program, type, enumeration constant, then the rest of
// the line as a symbol. A name without any meaning is error 4, so the parser does not see
// unresolved identifiers. It keeps a reference to the scope, which must outlive it.
class ScopeResolver {
  public:
    explicit ScopeResolver(ExpressionScope &scope) : scope_(scope) {}

    NameLookup operator()(const std::string &name, const char *rest, bool global) {
        NameLookup result;
        // A name written with a leading "::" skips locals and class members, and is not tried as a
        // type or an enumeration constant.
        if (global) {
            if (!ProgramLevel(name, &result))
                DebugError(4, "%s in symbol table", name.c_str());
            return result;
        }
        std::int32_t unit = scope_.Unit();
        std::int32_t block = scope_.Block();
        // 1. A local of the function.
        if (unit >= 0 && block >= 0) {
            // The search stops at the function, so that a class member can still come before a
            // module variable of the same name. A hit without an address, such as a local type,
            // falls through to the later steps.
            std::int32_t found = Search(name, block, true, false);
            if (found >= 0 && Identifier(name, unit, found, &result))
                return result;
        }
        // 2. A member of the class of the function.
        if (unit >= 0 && block >= 0 && ClassMember(name, unit, block, &result))
            return result;
        // 3. Module level and program.
        if (ProgramLevel(name, &result))
            return result;
        // 4. A type name.
        if (unit >= 0 && block >= 0) {
            // The same walk without the stop at the function, so types of the enclosing levels are
            // found as well. The nearest definition of the name decides: if it is not a type, the
            // lookup ends with error 10 rather than going on to an outer one.
            std::int32_t found = Search(name, block, false, false);
            if (found >= 0) {
                DebugBlock definition = FetchBlock(unit, found);
                if (definition.definition != DebugBlock::kTypeDef)
                    DebugError(10, "not a typename");
                result.kind = NameLookup::kTypeName;
                result.type = FetchResolvedType(unit, definition.type);
                result.typeUnit = unit;
                return result;
            }
        }
        // A unit with full information answers for itself and other units are not asked. Its
        // outermost level is searched here just when there is no block, because step 4 has covered
        // it otherwise.
        if (FullUnit(unit) ? UnitTypeName(name, unit, block < 0, &result) : ProgramTypeName(name, &result))
            return result;
        // 5. An enumeration constant.
        if (unit >= 0 && block >= 0 && Search(name, block, false, true) >= 0) {
            result.kind = NameLookup::kNumber;
            result.value = scope_.enumValue;
            return result;
        }
        // 6. The rest of the text as one symbol name.
        std::string whole = rest;
        if (std::size_t newline = whole.find('\n'); newline != std::string::npos)
            whole.resize(newline);
        SymbolEntry symbol{};
        if (!scope_.program || !scope_.program->LookupSymbol(whole.c_str(), &symbol))
            DebugError(4, "%s in symbol table", whole.c_str());
        Symbol(whole, symbol, &result);
        result.tookRest = true;
        return result;
    }

  private:
    // A type name of the unit: a type defined at its outermost level (when the scope has no block
    // to search from), else an alias type of that name (the basic types among them).
    bool UnitTypeName(const std::string &name, std::int32_t unit, bool outermost, NameLookup *result) {
        if (outermost) {
            std::int32_t body = FetchBlock(unit, 0).body;
            // The search begins in the body of the unit's block 0; a unit without a body goes
            // straight to the lookup by type name.
            std::int32_t found = body >= 0 ? Search(unit, name, body, false, false) : -1;
            if (found >= 0) {
                DebugBlock definition = FetchBlock(unit, found);
                if (definition.definition == DebugBlock::kTypeDef) {
                    result->type = FetchResolvedType(unit, definition.type);
                    result->kind = NameLookup::kTypeName;
                    // Type numbers count within a unit. The unit is recorded with the type because
                    // ProgramTypeName may find it in a unit other than the scope's.
                    result->typeUnit = unit;
                    return true;
                }
            }
        }
        if (!FindTypeByName(unit, name.c_str(), &result->type))
            return false;
        result->kind = NameLookup::kTypeName;
        result->typeUnit = unit;
        return true;
    }

    // Whether the unit has full debug information, and so types of its own.
    static bool FullUnit(std::int32_t unit) {
        // Level 0 is the one taken as full information. A negative unit gives false, which sends
        // the caller to the search through the program's units.
        IddVersion version{};
        return unit >= 0 && IddScuVersion(unit, &version) && version.level == 0;
    }

    // With no unit of full debug information in scope (no position and no frame, or a unit with
    // minimal information), a type name is the first one found in the program's units with full
    // information, in module order.
    bool ProgramTypeName(const std::string &name, NameLookup *result) {
        if (!scope_.program || scope_.program->lkuId < 0)
            return false;
        std::int32_t count = IddScuCount(scope_.program->lkuId);
        for (std::int32_t i = 0; i < count; ++i) {
            IddScuInfo info{};
            if (IddScuByIndex(scope_.program->lkuId, i, &info) && FullUnit(info.scuId) &&
                UnitTypeName(name, info.scuId, true, result))
                return true;
        }
        return false;
    }

    // The scope search: the definition block of that name from the block outwards, or -1.
    std::int32_t Search(const std::string &name, std::int32_t start, bool stopAtFunction, bool enumerations) {
        return Search(scope_.Unit(), name, start, stopAtFunction, enumerations);
    }
    std::int32_t Search(std::int32_t unit, const std::string &name, std::int32_t start, bool stopAtFunction,
                        bool enumerations) {
        // Goes from the start block to its parents. In a scope the children are compared; a
        // definition block met on the way is compared by its own name, which is how a function's
        // name is found from inside its body. That comparison comes before the stop, so the
        // function's own name is found even when stopAtFunction is set.
        for (std::int32_t id = start; id >= 0;) {
            DebugBlock block = FetchBlock(unit, id);
            if (block.kind == DebugBlock::kScope) {
                // Children are tried from last to first, so of two definitions with the same name
                // in one scope the later one wins.
                for (auto child = block.children.rbegin(); child != block.children.rend(); ++child) {
                    DebugBlock candidate = FetchBlock(unit, *child);
                    if (candidate.kind != DebugBlock::kDefinition)
                        continue;
                    if (Named(candidate, name))
                        return *child;
                    // The constants of an enumeration are not blocks, so the members of each enum
                    // type in the scope are compared. The block returned is that of the type; the
                    // constant's value goes out through the scope's enumValue.
                    if (enumerations && candidate.definition == DebugBlock::kTypeDef) {
                        DebugType type = FetchResolvedType(unit, candidate.type);
                        if (type.kind != DebugType::kEnum)
                            continue;
                        for (const DebugType::Member &member : type.members) {
                            if (member.name && name == member.name) {
                                scope_.enumValue = member.value;
                                return *child;
                            }
                        }
                    }
                }
            } else if (block.kind == DebugBlock::kDefinition) {
                if (Named(block, name))
                    return id;
                if (stopAtFunction && block.definition == DebugBlock::kFunctionDef)
                    return -1;
            }
            id = block.parent;
        }
        return -1;
    }

    // Makes the identifier for a definition block and works out its address at once. It gives
    // false, with the result untouched, when the block has no address, and passes on the errors of
    // VariableAddress.
    bool Identifier(const std::string &name, std::int32_t unit, std::int32_t block, NameLookup *result) {
        std::uint32_t address = 0;
        if (!VariableAddress(scope_, unit, block, &address))
            return false;
        result->kind = NameLookup::kIdentifier;
        result->identifier.kind = ExpressionNode::kIdentifier;
        result->identifier.scuId = unit;
        result->identifier.block = block;
        result->identifier.address = address;
        result->identifier.name = name;
        return true;
    }

    // Makes the identifier for an entry of the symbol table. The address comes from the table, and
    // the block is that of the symbol's function in its unit, or -1 for a symbol without a unit.
    void Symbol(const std::string &name, const SymbolEntry &symbol, NameLookup *result) {
        std::uint32_t address = 0, size = 0;
        int code = 0;
        scope_.program->SymbolInfo(symbol, &address, &code, &size);
        result->kind = NameLookup::kIdentifier;
        result->identifier.kind = ExpressionNode::kIdentifier;
        result->identifier.scuId = symbol.scuId;
        result->identifier.block = symbol.scuId >= 0 ? IddFunctionBlockOfSymbol(symbol) : -1;
        result->identifier.address = address;
        result->identifier.name = name;
    }

    // Looks outside the function: first from the function's definition block outwards through the
    // unit, then in the program's symbol table. The definition in the unit goes first because it
    // leads to the variable's type. Without a block, the symbol table alone is asked.
    bool ProgramLevel(const std::string &name, NameLookup *result) {
        std::int32_t unit = scope_.Unit();
        std::int32_t block = scope_.Block();
        if (unit >= 0 && block >= 0) {
            std::int32_t function = EnclosingFunction(unit, block);
            std::int32_t found = function >= 0 ? Search(name, function, false, false) : -1;
            if (found >= 0 && Identifier(name, unit, found, result))
                return true;
        }
        SymbolEntry symbol{};
        if (!scope_.program || !scope_.program->symbolsLoaded ||
            !scope_.program->FindSymbolExact(name.c_str(), &symbol))
            return false;
        Symbol(name, symbol, result);
        return true;
    }

    // Treats the name as a member of the class whose function encloses the block. A symbol named
    // "Class::name" is tried first, then a member of the object that "this" points to.
    bool ClassMember(const std::string &name, std::int32_t unit, std::int32_t block, NameLookup *result) {
        std::int32_t function = EnclosingFunction(unit, block);
        if (function < 0)
            return false;
        DebugBlock definition = FetchBlock(unit, function);
        const char *functionName = definition.name ? definition.name : "";
        // The class is the text before the first "::" of the function's name: in "Stack::Push" it
        // is "Stack", so the name "top" is looked up as "Stack::top". A function without "::" has
        // no class and the step ends here.
        const char *colons = std::strstr(functionName, "::");
        if (!colons)
            return false;
        std::string className(functionName, colons);
        SymbolEntry symbol{};
        std::string qualified = className + "::" + name;
        if (scope_.program && scope_.program->symbolsLoaded &&
            scope_.program->LookupSymbol(qualified.c_str(), &symbol)) {
            Symbol(qualified, symbol, result);
            return true;
        }
        // The search stays within the function, so a "this" from elsewhere is not taken. A
        // function that has none has no object to look in.
        std::int32_t self = Search("this", block, true, false);
        if (self < 0)
            return false;
        DebugBlock thisBlock = FetchBlock(unit, self);
        if (thisBlock.definition != DebugBlock::kVariable)
            DebugError(7, "this");
        DebugType pointer = FetchResolvedType(unit, thisBlock.type);
        if (pointer.kind != DebugType::kPointer)
            return false;
        DebugType structure = FetchResolvedType(unit, pointer.target);
        if (structure.kind != DebugType::kStruct)
            return false;
        std::set<std::int32_t> entered;
        if (!HasMember(unit, structure, name, entered))
            return false;
        // The result describes the variable "this", not the member. The changed kind tells the
        // parser to build (*this).name, with the member's name taken from the lexer's text.
        if (!Identifier("this", unit, self, result))
            return false;
        result->kind = NameLookup::kThisMember;
        return true;
    }

    // A member of the structure by exact name, by "structure::name", or in its base parts, depth
    // first. A structure entered twice on one path is a loop in a damaged unit.
    bool HasMember(std::int32_t unit, const DebugType &structure, const std::string &name,
                   std::set<std::int32_t> &entered) {
        if (!entered.insert(structure.id).second)
            DebugError(22, "type chain loops at type %d", static_cast<int>(structure.id));
        for (const DebugType::Member &member : structure.members)
            if (member.name && name == member.name)
                return true;
        // A qualified name matches through the structure's own name: "Stack::top" matches the
        // member "top" of the structure "Stack".
        if (name.find("::") != std::string::npos && structure.name) {
            for (const DebugType::Member &member : structure.members)
                if (member.name && name == std::string(structure.name) + "::" + member.name)
                    return true;
        }
        for (const DebugType::Member &member : structure.members) {
            DebugType part = FetchResolvedType(unit, member.type);
            if (part.kind == DebugType::kStruct && HasMember(unit, part, name, entered))
                return true;
        }
        // Leaving the structure removes it from the set, so that two members of the same structure
        // type are not mistaken for a loop; only a structure that is entered while still open is
        // one.
        entered.erase(structure.id);
        return false;
    }

    ExpressionScope &scope_;
};

// ---- The lexer ----

enum class Token {
    kEnd,
    kNumber,
    kIdentifier,
    kThisMember,
    kTypeName,
    kMemberName,
    kNot,
    kNotEqual,
    kAnd,
    kLogicalAnd,
    kArrow,
    kMinus,
    kDotDot,
    kDot,
    kShiftLeft,
    kLessEqual,
    kLess,
    kEqual,
    kAssign,
    kShiftRight,
    kGreaterEqual,
    kGreater,
    kLogicalOr,
    kOr,
    kPercent,
    kOpen,
    kClose,
    kStar,
    kPlus,
    kSlash,
    kCloseBracket,
    kCaret,
    kTilde,
    kOpenBracket,
    kColon,
};

// An error 10 without text, raised for malformed input by the lexer and the parser.
[[noreturn]] void SyntaxError() { DebugError(10); }

// The colon belongs to a name so that "Stack::Push" is one token, and the backslash and dollar
// sign so that symbol names with them stay whole. As a result "a:b" is read as one name too.
bool IdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '$' || c == '\\';
}

// Splits the text into tokens on demand, with one current token and its value, text or lookup.
// Reading a name runs the resolver, so Next can raise lookup errors and read target memory. Value,
// Text and Lookup are overwritten by later tokens and must be taken before the parser moves on.
class Lexer {
  public:
    Lexer(const NameResolver &resolver, const char *text) : resolver_(resolver), at_(text) {}

    Token Next() {
        while (*at_ == ' ' || *at_ == '\t')
            ++at_;
        // The mark lasts for one token. A name after "." or "->" belongs to a structure that is
        // not known yet, so it is returned as plain text and not looked up in the scope, where it
        // could fail or mean something else.
        bool memberName = afterMemberOperator_;
        afterMemberOperator_ = false;
        char c = *at_;
        // The expression ends at the end of the line as well as at the end of the text. The
        // position does not advance, so further calls give kEnd again.
        if (c == '\0' || c == '\n')
            return token_ = Token::kEnd;
        // Takes the longer operator when the second character matches, so "!=" is not read as "!"
        // and "=". Looking one character ahead is within the text, since the current one is not
        // the terminator.
        auto two = [&](char second, Token both, Token one) {
            if (at_[1] == second) {
                at_ += 2;
                return token_ = both;
            }
            ++at_;
            return token_ = one;
        };
        if (memberName && (std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
            const char *start = at_;
            while (std::isalnum(static_cast<unsigned char>(*at_)) || *at_ == '_' || *at_ == ':' ||
                   *at_ == '\\')
                ++at_;
            text_.assign(start, at_);
            return token_ = Token::kMemberName;
        }
        switch (c) {
        case '!':
            return two('=', Token::kNotEqual, Token::kNot);
        case '&':
            return two('&', Token::kLogicalAnd, Token::kAnd);
        case '-':
            if (at_[1] == '>') {
                at_ += 2;
                afterMemberOperator_ = true;
                return token_ = Token::kArrow;
            }
            ++at_;
            return token_ = Token::kMinus;
        case '.':
            // Tested before the single dot so that the slice "a[1..3]" gives 1, "..", 3. There are
            // no fractions: "1.5" is read as 1, a dot and 5, and fails because 5 is not a member
            // name.
            if (at_[1] == '.') {
                at_ += 2;
                return token_ = Token::kDotDot;
            }
            ++at_;
            afterMemberOperator_ = true;
            return token_ = Token::kDot;
        case '<':
            if (at_[1] == '<') {
                at_ += 2;
                return token_ = Token::kShiftLeft;
            }
            return two('=', Token::kLessEqual, Token::kLess);
        case '=':
            return two('=', Token::kEqual, Token::kAssign);
        case '>':
            if (at_[1] == '>') {
                at_ += 2;
                return token_ = Token::kShiftRight;
            }
            return two('=', Token::kGreaterEqual, Token::kGreater);
        case '|':
            return two('|', Token::kLogicalOr, Token::kOr);
        case '%':
            ++at_;
            return token_ = Token::kPercent;
        case '(':
            ++at_;
            return token_ = Token::kOpen;
        case ')':
            ++at_;
            return token_ = Token::kClose;
        case '*':
            ++at_;
            return token_ = Token::kStar;
        case '+':
            ++at_;
            return token_ = Token::kPlus;
        case '/':
            ++at_;
            return token_ = Token::kSlash;
        case ']':
            ++at_;
            return token_ = Token::kCloseBracket;
        case '^':
            ++at_;
            return token_ = Token::kCaret;
        case '~':
            ++at_;
            return token_ = Token::kTilde;
        case '[':
            ++at_;
            return token_ = Token::kOpenBracket;
        case ':':
            // The "::" is skipped and the name behind it looked up as global. A colon that is not
            // part of this form is a token of its own.
            if (at_[1] == ':' && IdentifierChar(at_[2])) {
                at_ += 2;
                return Name(true);
            }
            ++at_;
            return token_ = Token::kColon;
        default:
            break;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // The whole run of letters and digits goes to ParseNumber, so "0x1F" is one number and
            // letters that follow digits are judged with them, not read as a new name.
            const char *stop = at_;
            while (std::isalnum(static_cast<unsigned char>(*stop)))
                ++stop;
            std::string digits(at_, stop);
            if (!ParseNumber(digits.c_str(), &value_))
                SyntaxError();
            at_ = stop;
            return token_ = Token::kNumber;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$')
            return Name(false);
        SyntaxError();
    }

    Token Current() const { return token_; }
    std::int32_t Value() const { return value_; }
    const std::string &Text() const { return text_; }
    NameLookup &Lookup() { return lookup_; }

  private:
    // Reads a name, joins type words, resolves it and turns the kind of lookup into a token. The
    // resolver also gets the text from the start of the name, unchanged by TypeWords, for names
    // that run on to the end of the line.
    Token Name(bool global) {
        const char *start = at_;
        while (IdentifierChar(*at_))
            ++at_;
        text_.assign(start, at_);
        if (!global)
            TypeWords();
        lookup_ = resolver_(text_, start, global);
        // The resolver has used the rest of the line as one symbol name, so it is skipped and the
        // next token is kEnd.
        if (lookup_.tookRest) {
            while (*at_ && *at_ != '\n')
                ++at_;
        }
        switch (lookup_.kind) {
        case NameLookup::kNumber:
            // An enumeration constant becomes an ordinary number, and the parser needs no case for
            // it.
            value_ = lookup_.value;
            return token_ = Token::kNumber;
        case NameLookup::kTypeName:
            return token_ = Token::kTypeName;
        case NameLookup::kThisMember:
            return token_ = Token::kThisMember;
        default:
            return token_ = Token::kIdentifier;
        }
    }

    // A type named in more than one word is one name: a tag and its name ("struct s", "union u",
    // "enum e", "class c"), and the basic integer types written as in C, named as the unit names
    // them ("unsigned short int" is "unsigned short", "signed int" and "signed" are "int").
    void TypeWords() {
        static const char *const kTags[] = {"struct", "union", "enum", "class"};
        static const char *const kBasic[] = {"signed", "unsigned", "char", "short", "int", "long"};
        auto isOneOf = [](const std::string &word, const auto &list) {
            return std::find(std::begin(list), std::end(list), word) != std::end(list);
        };
        const bool tag = isOneOf(text_, kTags);
        if (!tag && !isOneOf(text_, kBasic))
            return;
        std::vector<std::string> words{text_};
        for (;;) {
            const char *next = at_;
            while (*next == ' ' || *next == '\t')
                ++next;
            // The next word must be separated by a blank and begin like a name. The position moves
            // on only for accepted words, so in "unsigned x" the "x" is left for the next token.
            if (next == at_ || !(std::isalpha(static_cast<unsigned char>(*next)) || *next == '_'))
                break;
            const char *end = next;
            while (IdentifierChar(*end))
                ++end;
            std::string word(next, end);
            if (!tag && !isOneOf(word, kBasic))
                break;
            words.push_back(std::move(word));
            at_ = end;
            if (tag)
                break;
        }
        // The tag stays part of the name, with one blank between whatever the spacing was. A tag
        // without a name after it is left as it stands and looked up like another word.
        if (tag) {
            if (words.size() == 2)
                text_ = words[0] + ' ' + words[1];
            return;
        }
        if (words.size() == 1 && text_ != "signed")
            return;
        // The words are counted, so their order does not matter: "long unsigned int long" has
        // "long" twice and gives "unsigned long long". "int" adds nothing beside short or long,
        // and "signed" counts just for char, where C has a separate type.
        auto has = [&words](const char *word) { return std::count(words.begin(), words.end(), word); };
        const std::string sign = has("unsigned") ? "unsigned " : "";
        if (has("char"))
            text_ = sign.empty() && has("signed") ? "signed char" : sign + "char";
        else if (has("short"))
            text_ = sign + "short";
        else if (has("long"))
            text_ = sign + (has("long") > 1 ? "long long" : "long");
        else
            text_ = sign + "int";
    }

    const NameResolver &resolver_;
    const char *at_;
    Token token_ = Token::kEnd;
    std::int32_t value_ = 0;
    std::string text_;
    NameLookup lookup_;
    bool afterMemberOperator_ = false;
};

// ---- The parser: precedence climbing ----

using Node = std::unique_ptr<ExpressionNode>;

// The node starts with the defaults of ExpressionNode apart from its kind; callers fill in the
// fields that the kind uses.
Node MakeNode(int kind) {
    auto node = std::make_unique<ExpressionNode>();
    node->kind = kind;
    return node;
}

struct BinaryRow {
    Token token;
    int level; // 1 loosest
    int op;
};

// The levels follow C, including its low place for the bit operators: "a & 1 == 0" groups as "a &
// (1 == 0)". Operators on one level group from the left. Assignment is not here because it groups
// from the right.
constexpr BinaryRow kBinaryRows[] = {
    {Token::kLogicalOr, 1, ExpressionNode::kLogicalOr},
    {Token::kLogicalAnd, 2, ExpressionNode::kLogicalAnd},
    {Token::kOr, 3, ExpressionNode::kOr},
    {Token::kCaret, 4, ExpressionNode::kXor},
    {Token::kAnd, 5, ExpressionNode::kAnd},
    {Token::kEqual, 6, ExpressionNode::kEqual},
    {Token::kNotEqual, 6, ExpressionNode::kNotEqual},
    {Token::kLess, 7, ExpressionNode::kLess},
    {Token::kGreater, 7, ExpressionNode::kGreater},
    {Token::kLessEqual, 7, ExpressionNode::kLessEqual},
    {Token::kGreaterEqual, 7, ExpressionNode::kGreaterEqual},
    {Token::kShiftLeft, 8, ExpressionNode::kShiftLeft},
    {Token::kShiftRight, 8, ExpressionNode::kShiftRight},
    {Token::kPlus, 9, ExpressionNode::kAdd},
    {Token::kMinus, 9, ExpressionNode::kSubtract},
    {Token::kStar, 10, ExpressionNode::kMultiply},
    {Token::kSlash, 10, ExpressionNode::kDivide},
    {Token::kPercent, 10, ExpressionNode::kRemainder},
};

const BinaryRow *BinaryOf(Token token) {
    for (const BinaryRow &row : kBinaryRows)
        if (row.token == token)
            return &row;
    return nullptr;
}

// Recursive descent with one token of lookahead. On entry to each parsing method the current token
// is the first one of its part, and on return it is the first one after it. Nodes own their
// operands, so a tree left half built by an error is freed with its owners.
class Parser {
  public:
    Parser(const NameResolver &resolver, const char *text) : resolver_(resolver), lexer_(resolver, text) {}

    Node Parse() {
        lexer_.Next();
        // Empty text is not an error: it gives a constant node with its default value.
        if (lexer_.Current() == Token::kEnd)
            return MakeNode(ExpressionNode::kConstant);
        Node root = Assignment();
        // Text left over after a complete expression, such as the "b" in "a b", is an error.
        if (lexer_.Current() != Token::kEnd)
            SyntaxError();
        return root;
    }

  private:
    // The right side calls Assignment again, so "a = b = 3" becomes a = (b = 3). Whether the left
    // side can be assigned to is not checked here.
    Node Assignment() {
        Node left = Binary(1);
        if (lexer_.Current() != Token::kAssign)
            return left;
        lexer_.Next();
        Node node = MakeNode(ExpressionNode::kAssignment);
        node->a = std::move(left);
        node->b = Assignment();
        return node;
    }

    // Reads operators of the given level or tighter. The right operand is read one level tighter,
    // so "10 - 4 - 3" stops after 4, makes (10 - 4) the left side and gives 3; in "2 + 3 * 4" the
    // call at level 10 takes "3 * 4" first.
    Node Binary(int level) {
        Node left = Prefix();
        for (;;) {
            const BinaryRow *row = BinaryOf(lexer_.Current());
            if (!row || row->level < level)
                return left;
            lexer_.Next();
            Node right = Binary(row->level + 1);
            Node node = MakeNode(ExpressionNode::kBinary);
            node->a = std::move(left);
            node->value = row->op;
            node->b = std::move(right);
            left = std::move(node);
        }
    }

    Node Unary(int op) {
        lexer_.Next();
        Node node = MakeNode(ExpressionNode::kUnary);
        node->value = op;
        // The operand is a prefix expression, so "-a * b" is (-a) * b, while "*p.x" takes the
        // postfix part first and means *(p.x).
        node->a = Prefix();
        return node;
    }

    Node Wrap(int kind) {
        lexer_.Next();
        Node node = MakeNode(kind);
        node->a = Prefix();
        return node;
    }

    Node Prefix() {
        switch (lexer_.Current()) {
        case Token::kNot:
            return Unary(ExpressionNode::kNot);
        case Token::kTilde:
            return Unary(ExpressionNode::kComplement);
        case Token::kPlus:
            return Unary(ExpressionNode::kPlus);
        case Token::kMinus:
            return Unary(ExpressionNode::kMinus);
        case Token::kStar:
            return Wrap(ExpressionNode::kDereference);
        case Token::kAnd:
            return Wrap(ExpressionNode::kAddressOf);
        case Token::kOpen: {
            lexer_.Next();
            // The lexer has already resolved the name, so a type name here means a cast. Otherwise
            // the parenthesis holds a full expression, which may be followed by a member or an
            // index, as in "(*p).x".
            if (lexer_.Current() == Token::kTypeName)
                return Cast();
            Node inner = Assignment();
            Expect(Token::kClose);
            return Postfix(std::move(inner));
        }
        default:
            return Postfix(Primary());
        }
    }

    // After "(" and a type name: ")", "*)" or "[n])", then the operand.
    Node Cast() {
        // Taken before Expect reads past the closing parenthesis: that reads the operand's first
        // token, whose lookup would replace this one.
        DebugType type = lexer_.Lookup().type;
        std::int32_t typeUnit = lexer_.Lookup().typeUnit;
        lexer_.Next();
        if (lexer_.Current() == Token::kStar) {
            lexer_.Next();
            DebugType pointer;
            pointer.kind = DebugType::kPointer;
            pointer.sizeBits = 32;
            // The derived type refers to its base by number, so the original type must exist in
            // typeUnit; the node carries that unit for resolving it.
            pointer.target = type.id;
            type = std::move(pointer);
        } else if (lexer_.Current() == Token::kOpenBracket) {
            lexer_.Next();
            if (lexer_.Current() != Token::kNumber)
                SyntaxError();
            std::int32_t count = lexer_.Value();
            lexer_.Next();
            Expect(Token::kCloseBracket);
            // The array's index type: "int" must name a type in the scope.
            NameLookup integer;
            // The guard turns a failed lookup of "int" into error 27, in place of the lookup's own
            // error. The resolver is called directly, so the lexer's current token is not
            // disturbed.
            if (GuardedRegion([&] { integer = resolver_("int", "int", false); }) != 0 ||
                integer.kind != NameLookup::kTypeName)
                DebugError(27, "int");
            DebugType array;
            array.kind = DebugType::kArray;
            // The array keeps the bit size of one element and has the number of elements beside
            // it: "(int[4])" with a 32-bit int has 32 and 4.
            array.sizeBits = type.sizeBits;
            array.target = type.id;
            array.count = count;
            type = std::move(array);
        }
        Expect(Token::kClose);
        Node node = MakeNode(ExpressionNode::kCast);
        node->type = std::move(type);
        node->scuId = typeUnit;
        node->a = Prefix();
        return node;
    }

    Node Primary() {
        Node node;
        switch (lexer_.Current()) {
        case Token::kNumber:
            node = MakeNode(ExpressionNode::kConstant);
            node->value = lexer_.Value();
            break;
        case Token::kIdentifier:
            node = std::make_unique<ExpressionNode>(std::move(lexer_.Lookup().identifier));
            break;
        // A bare member name in a class function becomes (*this).name. The identifier is moved out
        // of the lookup before Next at the end can overwrite it.
        case Token::kThisMember: {
            Node self = std::make_unique<ExpressionNode>(std::move(lexer_.Lookup().identifier));
            Node deref = MakeNode(ExpressionNode::kDereference);
            deref->a = std::move(self);
            node = MakeNode(ExpressionNode::kMember);
            node->a = std::move(deref);
            node->name = lexer_.Text();
            break;
        }
        default:
            SyntaxError();
        }
        lexer_.Next();
        return node;
    }

    // Applies members, indexes and slices from left to right, each wrapping the tree so far, so
    // "a.b[2]" indexes the member b of a.
    Node Postfix(Node node) {
        for (;;) {
            switch (lexer_.Current()) {
            case Token::kDot:
            case Token::kArrow: {
                bool arrow = lexer_.Current() == Token::kArrow;
                lexer_.Next();
                if (lexer_.Current() != Token::kMemberName)
                    SyntaxError();
                // "p->x" is built as (*p).x, so evaluation has one form of member access to
                // handle.
                if (arrow) {
                    Node deref = MakeNode(ExpressionNode::kDereference);
                    deref->a = std::move(node);
                    node = std::move(deref);
                }
                Node member = MakeNode(ExpressionNode::kMember);
                member->a = std::move(node);
                // The name is copied before Next, which may put another name in the lexer's text.
                member->name = lexer_.Text();
                node = std::move(member);
                lexer_.Next();
                break;
            }
            case Token::kOpenBracket: {
                lexer_.Next();
                Node index = Assignment();
                // An index followed by ".." makes a slice with both ends kept as written:
                // "a[2..5]" has b = 2 and c = 5. The order of the two is not checked here.
                if (lexer_.Current() == Token::kDotDot) {
                    lexer_.Next();
                    Node last = Assignment();
                    Expect(Token::kCloseBracket);
                    Node slice = MakeNode(ExpressionNode::kSlice);
                    slice->a = std::move(node);
                    slice->b = std::move(index);
                    slice->c = std::move(last);
                    node = std::move(slice);
                } else {
                    Expect(Token::kCloseBracket);
                    Node indexed = MakeNode(ExpressionNode::kIndex);
                    indexed->a = std::move(node);
                    indexed->b = std::move(index);
                    node = std::move(indexed);
                }
                break;
            }
            default:
                return node;
            }
        }
    }

    void Expect(Token token) {
        if (lexer_.Current() != token)
            SyntaxError();
        lexer_.Next();
    }

    const NameResolver &resolver_;
    Lexer lexer_;
};

} // namespace

// A null text counts as empty. The node is assigned after the whole text has been parsed, so an
// error leaves its former content in place.
void ParseExpression(const NameResolver &resolver, const char *text, ExpressionNode *node) {
    Parser parser(resolver, text ? text : "");
    *node = std::move(*parser.Parse());
}

void ParseExpression(ExpressionScope &scope, const char *text, ExpressionNode *node) {
    ScopeResolver lookup(scope);
    // The resolver refers to the local lookup object and the parser to the resolver; both live
    // until the parse below has ended, and the finished tree refers to neither.
    NameResolver resolver = [&lookup](const std::string &name, const char *rest, bool global) {
        return lookup(name, rest, global);
    };
    ParseExpression(resolver, text, node);
}

void FreeExpression(ExpressionNode *node) {
    // A kind outside the range of node kinds is reported and the node left as it is, since its
    // fields cannot be relied on.
    if (node->kind < ExpressionNode::kIdentifier || node->kind > ExpressionNode::kAssignment) {
        DebugOutput("InvalidTypeOp ");
        return;
    }
    // Releasing the operands frees their subtrees as well. The node itself belongs to the caller
    // and keeps its kind and value.
    node->a.reset();
    node->b.reset();
    node->c.reset();
    node->name.clear();
}
