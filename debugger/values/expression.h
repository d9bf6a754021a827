// C expressions: the scope an expression is read in, the lookup that turns names into program
// objects, and the lexer and parser that build the expression tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "debugger/symbols/idd/idd.h"

class DebugProgram;
struct Frame;

// Where an expression is read: the program whose debug information is searched, the task and
// frame of local variables, or a source position. The unit, block and frame base are resolved on
// first use.
class ExpressionScope {
  public:
    // The context's program, position (with its unit and block), task and frame.
    static ExpressionScope FromContext();

    std::int32_t Unit();
    std::int32_t Block();
    std::uint32_t FrameBase();
    // The frame the scope resolved to, or none.
    Frame *ResolvedFrame();

    DebugProgram *program = nullptr;
    bool hasTask = false;
    int taskid = -1;
    bool hasFrame = false;
    int frameid = -1;
    bool hasPosition = false;
    ScopePath position;
    bool resolved = false;
    std::int32_t scuId = -1;
    std::int32_t blockId = -1;
    std::uint32_t frameBase = 0x80000000u;
    std::int32_t enumValue = 0; // the value of the last enumeration constant found

  private:
    void Resolve();
    Frame *ContextFrame();
    Frame *frame_ = nullptr;
    bool frameLooked_ = false;
};

// A node of an expression tree; the node owns its children.
struct ExpressionNode {
    enum Kind : int {
        kIdentifier = 0,
        kIndex = 1,
        kSlice = 2,
        kMember = 3,
        kDereference = 4,
        kCast = 5,
        kConstant = 6,
        kAddressOf = 7,
        kBinary = 8,
        kUnary = 9,
        kAssignment = 10,
    };
    enum Binary : int {
        kAdd,
        kSubtract,
        kMultiply,
        kDivide,
        kRemainder,
        kAnd,
        kOr,
        kXor,
        kShiftLeft,
        kShiftRight,
        kLogicalAnd,
        kLogicalOr,
        kGreater,
        kLess,
        kGreaterEqual,
        kLessEqual,
        kEqual,
        kNotEqual
    };
    enum Unary : int { kNot, kComplement, kPlus, kMinus };

    int kind = kConstant;
    // Identifier: the compilation unit and definition block (-1 for a linker symbol without one),
    // the address, and the name as written.
    std::int32_t scuId = -1;
    std::int32_t block = -1;
    std::uint32_t address = 0;
    std::string name; // identifier; member name
    // Constant: the value; binary and unary operations: the operator.
    std::int32_t value = 0;
    DebugType type; // cast (its unit in scuId, -1 when not known)
    std::unique_ptr<ExpressionNode> a, b, c;
};

// What the lexer makes of a name.
struct NameLookup {
    enum Kind { kIdentifier, kThisMember, kTypeName, kNumber } kind = kIdentifier;
    ExpressionNode identifier; // kIdentifier: the node (for kThisMember: the node of `this`)
    DebugType type;            // kTypeName
    std::int32_t typeUnit = -1; // kTypeName: the unit the type belongs to, -1 when not known
    std::int32_t value = 0;    // kNumber
    bool tookRest = false;     // the name was the whole rest of the text
};
// Resolves a name: the name, the rest of the text from the name on, and whether it was written
// `::name`. Raises when the name is not known.
using NameResolver = std::function<NameLookup(const std::string &name, const char *rest, bool global)>;

// Parses the whole text (to its end or a newline) into a tree in node; an empty text gives the
// constant 0. Syntax errors and unknown characters raise error 10.
void ParseExpression(ExpressionScope &scope, const char *text, ExpressionNode *node);
// The same with names resolved by a resolver of the caller's.
void ParseExpression(const NameResolver &resolver, const char *text, ExpressionNode *node);
// Frees the node's children.
void FreeExpression(ExpressionNode *node);

// The address of a variable or function definition: 1 and the address, 0 for a definition without
// one. A parameter passed by reference gives the address its frame holds. Raises 13 (not in scope), 28 (optimised away) and 17 (unsupported access).
int VariableAddress(ExpressionScope &scope, std::int32_t scuId, std::int32_t definitionBlock,
                    std::uint32_t *address);
