// Evaluation of C expressions against the target: the object an expression denotes (its address and
// type) or the value it computes, with C's integer and pointer arithmetic and assignment to memory.
// The entry points for other commands are EvaluateAddress and EvaluateInteger.
#pragma once

#include <cstdint>

#include "debugger/values/expression.h"
#include "debugger/values/typedvalue.h"

// What a node denotes: an object in target memory (its type, address and bit offset within the
// first byte) or a computed value (an integer or a pointer, with its type).
struct NodeValue {
    bool object = false;
    DebugType type;
    std::uint32_t address = 0;
    int bitOffset = 0;
    TypedValue value;
};

// Evaluates the node: 1 for an object, 0 for a computed value. Errors are error 10 with the text
// of the fault, error 7 for the address of a computed value, error 22 for the database; errors of
// the memory travel out unchanged.
int EvaluateNode(ValueReader &reader, const ExpressionNode &node, NodeValue *result);

// A reader over the scope's program: its space and memory, the scope's unit and the space's word
// size (4 without a core). Error 40 "program must be set" without a program.
ValueReader ScopeReader(ExpressionScope &scope);

// Parses the expression in the scope and evaluates it. An object gives its address, its size in
// bytes ((bits + 7) / 8, 0 when unknown) and the position of its definition (hasPosition); a
// computed integer or pointer gives its value as the address and the word size as the size;
// anything else is error 10 "not an integer type".
void EvaluateAddress(ExpressionScope &scope, const char *text, std::uint32_t *address, DebugType *type,
                     std::uint32_t *size, ScopePath *position, bool *hasPosition);

// Parses the expression in the scope and gives its value as a 32-bit integer: an object is read,
// and must be an integer or a pointer (else error 10 "not an integer type").
std::int32_t EvaluateInteger(ExpressionScope &scope, const char *text);
