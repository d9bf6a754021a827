/*
 * Evaluates a parsed expression tree into either an object, which is a type with an address and
 * bit offset in the target, or a computed value. EvaluateAddress and EvaluateInteger parse the
 * text, make a reader with ScopeReader and call EvaluateNode, whose Evaluator recurses through
 * Node. Objects stay unread until an operator needs a number, which IntegerOf and PointerTarget
 * fetch. The reader is shared by the whole walk: identifiers change its unit and position, so the
 * order in which operands are evaluated decides where later type lookups go and which position the
 * caller gets.
 */
#include "debugger/values/evaluate.h"

#include <set>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/output.h"
#include "debugger/symbols/program.h"
#include "debugger/values/frames.h"
#include "memory/memoryinterface.h"

namespace {

bool IsInteger(const DebugType &type) {
    return type.kind == DebugType::kSigned || type.kind == DebugType::kUnsigned;
}

bool IsPointerLike(const NodeValue &v) {
    return v.type.kind == DebugType::kPointer || (v.object && v.type.kind == DebugType::kArray);
}

// Keeps nothing but a reference to the reader, so the unit, position and cache changes of an
// evaluation remain with the caller's reader afterwards.
class Evaluator {
  public:
    explicit Evaluator(ValueReader &reader) : r_(reader) {}

    // Evaluates the node into result; 1 for an object.
    int Node(const ExpressionNode &node, NodeValue &result) {
        // The cases below fill in only some fields, so what an earlier use left in result must go
        // first.
        result = NodeValue();
        switch (node.kind) {
        case ExpressionNode::kIdentifier:
            Identifier(node, result);
            break;
        case ExpressionNode::kIndex:
            Index(node, result);
            break;
        case ExpressionNode::kSlice:
            Slice(node, result);
            break;
        case ExpressionNode::kMember:
            Member(node, result);
            break;
        case ExpressionNode::kDereference:
            Dereference(node, result);
            break;
        // No value is converted: the operand's storage is viewed as the new type. A computed
        // operand serves as the address itself, so casting the constant 0x1000 gives an object at
        // 0x1000.
        case ExpressionNode::kCast: {
            NodeValue operand = Child(node.a);
            // The cast's type is one of its own unit, which the operand may have changed.
            if (node.scuId >= 0)
                r_.unit = node.scuId;
            result.object = true;
            result.type = node.type;
            result.address = operand.object ? operand.address : operand.value.value;
            result.bitOffset = operand.object ? operand.bitOffset : 0;
            break;
        }
        case ExpressionNode::kConstant:
            Computed(result, static_cast<std::uint32_t>(node.value));
            break;
        case ExpressionNode::kAddressOf: {
            NodeValue operand = Child(node.a);
            if (!operand.object)
                DebugError(7, " can't takes its address");
            DebugType pointer;
            pointer.kind = DebugType::kPointer;
            pointer.sizeBits = r_.wordSize * 8;
            // A pointer refers to its target by id, so the operand's type is passed through
            // Synthetic to get one.
            pointer.target = r_.Synthetic(operand.type).id;
            result.type = r_.Synthetic(pointer);
            // On a target with 2-byte words the address is cut to 16 bits: 0x12345 becomes 0x2345.
            result.value = TypedValue::Pointer(r_.wordSize == 2 ? operand.address & 0xffffu : operand.address,
                                               r_.wordSize);
            break;
        }
        case ExpressionNode::kBinary:
            Binary(node, result);
            break;
        case ExpressionNode::kUnary:
            Unary(node, result);
            break;
        case ExpressionNode::kAssignment:
            Assignment(node, result);
            break;
        default:
            DebugError(10, "unknown expression");
        }
        return result.object ? 1 : 0;
    }

  private:
    NodeValue Child(const std::unique_ptr<ExpressionNode> &node) {
        if (!node)
            DebugError(10, "unknown expression");
        NodeValue v;
        Node(*node, v);
        return v;
    }

    // A child with aliases and qualifiers of its type resolved.
    NodeValue Resolved(const std::unique_ptr<ExpressionNode> &node) {
        NodeValue v = Child(node);
        v.type = r_.Resolve(v.type);
        return v;
    }

    // The type of computed results: signed and as wide as the target's word, so 16 bits for a word
    // size of 2 and 32 for 4.
    DebugType WordInteger() {
        DebugType type;
        type.kind = DebugType::kSigned;
        type.sizeBits = r_.wordSize * 8;
        return r_.Synthetic(type);
    }

    void Computed(NodeValue &result, std::uint32_t value) {
        result.object = false;
        result.type = WordInteger();
        result.value = TypedValue::Integer(value, r_.wordSize, true);
    }

    void ComputedPointer(NodeValue &result, const DebugType &pointer, std::uint32_t value) {
        result.object = false;
        result.type = pointer;
        result.value = TypedValue::Pointer(value, r_.wordSize);
    }

    // The value as an integer: an object is read and must give an integer or a pointer.
    std::uint32_t IntegerOf(const NodeValue &v) {
        if (!v.object) {
            if (v.value.kind != TypedValue::kInteger && v.value.kind != TypedValue::kPointer)
                DebugError(10, "not an integer type");
            return v.value.value;
        }
        TypedValue value = r_.Read(v.type, v.address, v.bitOffset);
        if (value.kind != TypedValue::kInteger && value.kind != TypedValue::kPointer)
            DebugError(10, "not an integer type");
        return value.value;
    }

    // The address a pointer or array value stands for: an array object its own address, a pointer
    // object the word it holds, a computed pointer its value.
    std::uint32_t PointerTarget(const NodeValue &v) {
        if (!v.object)
            return v.value.value;
        if (v.type.kind == DebugType::kArray)
            return v.address;
        return r_.ReadPointerWord(v.address);
    }

    // The size of the elements a pointer or array steps over, in bytes; an element without a size
    // counts as one byte.
    std::uint32_t ElementBytes(const DebugType &type) {
        // An array type holds the size of one element in sizeBits, while a pointer type must look
        // up its target. 32 bits give 4 bytes; 4 bits divide to 0 and so count as 1.
        std::int32_t bits =
            type.kind == DebugType::kArray ? type.sizeBits : r_.SizeBits(r_.Type(type.target));
        std::uint32_t bytes = bits > 0 ? static_cast<std::uint32_t>(bits) / 8 : 0;
        return bytes ? bytes : 1;
    }

    // The pointer type over the elements of a pointer or array type.
    DebugType PointerTo(const DebugType &type) {
        if (type.kind == DebugType::kPointer)
            return type;
        DebugType pointer;
        pointer.kind = DebugType::kPointer;
        pointer.sizeBits = r_.wordSize * 8;
        pointer.target = type.target;
        return r_.Synthetic(pointer);
    }

    // Besides the result this sets the reader's unit and position, which stay until another
    // identifier is evaluated; the caller's position is therefore that of the last one.
    void Identifier(const ExpressionNode &node, NodeValue &result) {
        r_.unit = node.scuId;
        result.object = true;
        result.address = node.address;
        // Without a unit or block there is no type to look up, so the name is taken as a signed
        // word at its address.
        if (node.scuId < 0 || node.block < 0) {
            r_.hasPosition = false;
            result.type = WordInteger();
            return;
        }
        DebugBlock definition = FetchBlock(node.scuId, node.block);
        r_.position = definition.position;
        r_.hasPosition = true;
        if (definition.kind == DebugBlock::kDefinition && definition.definition == DebugBlock::kVariable) {
            result.type = r_.Type(definition.type);
        } else {
            DebugType function;
            function.kind = DebugType::kFunction;
            result.type = r_.Synthetic(function);
        }
    }

    // The subscript is evaluated and read before the base. In a[i] with a from unit 3 and i from
    // unit 5, the reader ends on unit 3, where the element type of a is looked up.
    void Index(const ExpressionNode &node, NodeValue &result) {
        NodeValue index = Child(node.b);
        auto i = static_cast<std::int32_t>(IntegerOf(index));
        NodeValue base = Resolved(node.a);
        result.object = true;
        if (base.object && base.type.kind == DebugType::kArray) {
            // The unsigned product wraps, which makes negative subscripts work: -1 with 4-byte
            // elements adds 0xfffffffc, that is, 4 bytes back.
            result.address = base.address + static_cast<std::uint32_t>(base.type.sizeBits / 8) *
                                                static_cast<std::uint32_t>(i);
            result.type = r_.Type(base.type.target);
        } else if (base.type.kind == DebugType::kPointer) {
            result.type = r_.Type(base.type.target);
            std::int32_t bits = r_.SizeBits(result.type);
            result.address =
                PointerTarget(base) + static_cast<std::uint32_t>(bits / 8) * static_cast<std::uint32_t>(i);
        } else {
            DebugError(10, "not an array/pointer type");
        }
    }

    // Builds an array object over part of the base, both bounds included. The bounds come before
    // the base for the same reason as in Index.
    void Slice(const ExpressionNode &node, NodeValue &result) {
        auto low = static_cast<std::int32_t>(IntegerOf(Child(node.b)));
        auto high = static_cast<std::int32_t>(IntegerOf(Child(node.c)));
        NodeValue base = Resolved(node.a);
        DebugType array;
        array.kind = DebugType::kArray;
        std::uint32_t start = 0;
        if (base.object && base.type.kind == DebugType::kArray) {
            array.target = base.type.target;
            array.sizeBits = base.type.sizeBits;
            start = base.address;
        } else if (base.type.kind == DebugType::kPointer) {
            array.target = base.type.target;
            array.sizeBits = r_.SizeBits(r_.Type(base.type.target));
            start = PointerTarget(base);
        } else {
            DebugError(10, "not an array/pointer");
        }
        // Bounds 2 and 5 over 4-byte elements give a count of 4 and an address 8 bytes past the
        // start. Unsigned arithmetic avoids signed overflow at extreme bounds.
        array.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(high) -
                                                static_cast<std::uint32_t>(low) + 1u);
        result.object = true;
        result.type = r_.Synthetic(array);
        result.address =
            start + static_cast<std::uint32_t>(array.sizeBits / 8) * static_cast<std::uint32_t>(low);
    }

    // A member of the structure at the address: 1 with the result set, else 0. Looks at the exact
    // names, the "Class::name" names, a static member among the program's symbols, then the base
    // parts.
    int FindMember(const DebugType &structure, std::uint32_t address, const std::string &name,
                   NodeValue &result, std::set<std::int32_t> &entered) {
        // Holds the structures on the current search path. Meeting one again means a type contains
        // itself, and the error stops an endless recursion.
        if (!entered.insert(structure.id).second)
            DebugError(22, "type chain loops at type %d", static_cast<int>(structure.id));
        bool isClass = structure.variant == 2;
        std::string className = structure.name ? structure.name : "";
        auto take = [&](const DebugType::Member &member, std::uint32_t base) {
            DebugType type = r_.Type(member.type);
            DebugType resolved = r_.Resolve(type);
            // A bit field gets a copy of its integer type narrowed to its width. A 3-bit member at
            // bit 37 becomes a 3-bit type at byte 4, bit offset 5.
            if (IsInteger(resolved) && member.bits > 0 && member.bits != resolved.sizeBits) {
                resolved.sizeBits = member.bits;
                type = r_.Synthetic(resolved);
            }
            // Rounds down for negative offsets too, so bitOffset stays within 0 to 7: -3 gives
            // byte -1 and bit 5.
            std::int64_t byte = member.value >= 0 ? member.value / 8 : (std::int64_t{member.value} - 7) / 8;
            result.object = true;
            result.type = type;
            result.address = base + static_cast<std::uint32_t>(byte);
            result.bitOffset = static_cast<int>(member.value - byte * 8);
            return 1;
        };
        // The structure's own members come first, so a member hides one of the same name in a base
        // part.
        for (const DebugType::Member &member : structure.members)
            if (member.name && name == member.name)
                return take(member, address);
        // "Base::x" asked of a derived class fails here and matches once the search below reaches
        // the part named Base.
        if (isClass && name.find("::") != std::string::npos) {
            for (const DebugType::Member &member : structure.members)
                if (member.name && name == className + "::" + member.name)
                    return take(member, address);
        }
        // StaticMember searches the base classes as well, so a static member found there is taken
        // before an ordinary member of a base part.
        if (isClass && StaticMember(structure, name, result, entered))
            return 1;
        if (isClass) {
            for (const DebugType::Member &member : structure.members) {
                DebugType part = r_.Resolve(r_.Type(member.type));
                if (part.kind != DebugType::kStruct)
                    continue;
                std::int64_t byte = member.value / 8;
                if (FindMember(part, address + static_cast<std::uint32_t>(byte), name, result, entered))
                    return 1;
            }
        }
        // Leaving the path lets the same base be reached again through another part without being
        // taken for a loop.
        entered.erase(structure.id);
        return 0;
    }

    // A static member of the class or of its base classes, as a symbol of the program.
    bool StaticMember(const DebugType &structure, const std::string &name, NodeValue &result,
                      std::set<std::int32_t> &entered) {
        if (!r_.program || !r_.program->symbolsLoaded)
            return false;
        // For class Timer the name count is looked up as "Timer::count", while a qualified name is
        // used as written.
        std::string symbolName = name.find("::") != std::string::npos
                                     ? name
                                     : std::string(structure.name ? structure.name : "") + "::" + name;
        SymbolEntry symbol{};
        if (r_.program->FindSymbolExact(symbolName.c_str(), &symbol)) {
            std::uint32_t address = 0, size = 0;
            int code = 0;
            r_.program->SymbolInfo(symbol, &address, &code, &size);
            std::int32_t block = symbol.scuId >= 0 ? IddFunctionBlockOfSymbol(symbol) : -1;
            // A made-up identifier node lets Identifier set type, unit and position just as for a
            // name in the expression. A symbol without a unit has block -1 and becomes a plain
            // word.
            ExpressionNode identifier;
            identifier.kind = ExpressionNode::kIdentifier;
            identifier.scuId = symbol.scuId;
            identifier.block = block;
            identifier.address = address;
            Identifier(identifier, result);
            return true;
        }
        // A qualified name would be the same symbol in each base, so searching them could find
        // nothing new.
        if (name.find("::") != std::string::npos)
            return false;
        for (const DebugType::Member &member : structure.members) {
            DebugType part = r_.Resolve(r_.Type(member.type));
            if (part.kind != DebugType::kStruct || part.variant != 2)
                continue;
            if (!entered.insert(part.id).second)
                DebugError(22, "type chain loops at type %d", static_cast<int>(part.id));
            bool found = StaticMember(part, name, result, entered);
            entered.erase(part.id);
            if (found)
                return true;
        }
        return false;
    }

    void Member(const ExpressionNode &node, NodeValue &result) {
        NodeValue base = Resolved(node.a);
        if (base.type.kind != DebugType::kStruct || !base.object)
            DebugError(10, "not an struct/union/class");
        std::int32_t unit = r_.unit;
        std::set<std::int32_t> entered;
        if (!FindMember(base.type, base.address, node.name, result, entered)) {
            r_.unit = unit;
            DebugError(10, "not a struct field");
        }
    }

    // An array object yields its first element, since its pointer target is its own address.
    void Dereference(const ExpressionNode &node, NodeValue &result) {
        NodeValue operand = Resolved(node.a);
        if (operand.type.kind != DebugType::kPointer &&
            !(operand.object && operand.type.kind == DebugType::kArray))
            DebugError(10, "not a pointer type");
        result.object = true;
        result.address = PointerTarget(operand);
        result.type = r_.Type(operand.type.target);
    }

    // Operands and result are 32-bit patterns. Sums, products and bit operations stay unsigned so
    // that overflow wraps; division, right shift and ordering use the signed views, so 0xffffffff
    // is less than 0.
    static std::uint32_t Combine(int op, std::uint32_t a, std::uint32_t b) {
        auto sa = static_cast<std::int32_t>(a);
        auto sb = static_cast<std::int32_t>(b);
        switch (op) {
        case ExpressionNode::kAdd:
            return a + b;
        case ExpressionNode::kSubtract:
            return a - b;
        case ExpressionNode::kMultiply:
            return a * b;
        case ExpressionNode::kDivide:
            if (b == 0)
                DebugError(10, "divide by zero");
            // The one quotient that does not fit wraps, as the hardware's would.
            return sa == INT32_MIN && sb == -1 ? a : static_cast<std::uint32_t>(sa / sb);
        case ExpressionNode::kRemainder:
            if (b == 0)
                DebugError(10, "mod by zero");
            // A divisor of -1 leaves no remainder, and answering 0 directly avoids the undefined
            // INT32_MIN % -1.
            return sb == -1 ? 0 : static_cast<std::uint32_t>(sa % sb);
        case ExpressionNode::kAnd:
            return a & b;
        case ExpressionNode::kOr:
            return a | b;
        case ExpressionNode::kXor:
            return a ^ b;
        case ExpressionNode::kShiftLeft:
            // Masks the count, as shifting by 32 or more is undefined in C++; a count of 33 shifts
            // by 1.
            return a << (b & 31);
        case ExpressionNode::kShiftRight:
            return static_cast<std::uint32_t>(sa >> (b & 31));
        case ExpressionNode::kLogicalAnd:
            return a && b;
        case ExpressionNode::kLogicalOr:
            return a || b;
        case ExpressionNode::kGreater:
            return sa > sb;
        case ExpressionNode::kLess:
            return sa < sb;
        case ExpressionNode::kGreaterEqual:
            return sa >= sb;
        case ExpressionNode::kLessEqual:
            return sa <= sb;
        case ExpressionNode::kEqual:
            return a == b;
        case ExpressionNode::kNotEqual:
            return a != b;
        default:
            DebugError(10, "operation not supported");
        }
    }

    void Binary(const ExpressionNode &node, NodeValue &result) {
        NodeValue left = Resolved(node.a);
        NodeValue right = Resolved(node.b);
        int op = node.value;
        bool leftPointer = IsPointerLike(left), rightPointer = IsPointerLike(right);
        if (!leftPointer && !rightPointer) {
            std::uint32_t a = IntegerOf(left), b = IntegerOf(right);
            Computed(result, Combine(op, a, b));
            return;
        }
        if (leftPointer && rightPointer) {
            std::uint32_t a = PointerTarget(left), b = PointerTarget(right);
            // Counts in elements of the left type: 0x1010 minus 0x1000 over 4-byte elements is 4.
            // The size is signed so that a negative distance divides correctly.
            if (op == ExpressionNode::kSubtract) {
                auto difference = static_cast<std::int32_t>(a - b);
                auto size = static_cast<std::int32_t>(ElementBytes(left.type));
                Computed(result, static_cast<std::uint32_t>(difference / size));
            } else {
                Computed(result, Combine(op, a, b));
            }
            return;
        }
        const NodeValue &pointer = leftPointer ? left : right;
        const NodeValue &integer = leftPointer ? right : left;
        if (op != ExpressionNode::kAdd && !(op == ExpressionNode::kSubtract && leftPointer))
            DebugError(10, "not supported on pointer/array types");
        std::uint32_t base = PointerTarget(pointer);
        // Steps whole elements: adding 3 to a pointer to 4-byte integers moves 12 bytes. Wrapping
        // handles negative integers.
        std::uint32_t step = IntegerOf(integer) * ElementBytes(pointer.type);
        ComputedPointer(result, PointerTo(pointer.type),
                        op == ExpressionNode::kAdd ? base + step : base - step);
    }

    // A pointer operand is used as its address, so !p tests for null; the result is a signed word
    // in each case.
    void Unary(const ExpressionNode &node, NodeValue &result) {
        std::uint32_t value = IntegerOf(Resolved(node.a));
        switch (node.value) {
        case ExpressionNode::kNot:
            value = value == 0;
            break;
        case ExpressionNode::kComplement:
            value = ~value;
            break;
        case ExpressionNode::kMinus:
            value = 0u - value;
            break;
        default:
            break;
        }
        Computed(result, value);
    }

    // Writes through to target memory and gives back the assigned object, not the value, so an
    // outer use reads it again from memory.
    void Assignment(const ExpressionNode &node, NodeValue &result) {
        NodeValue target = Child(node.a);
        if (!target.object)
            DebugError(7, " can't assign to it");
        std::uint32_t value = IntegerOf(Resolved(node.b));
        DebugType type = r_.Resolve(target.type);
        if (IsInteger(type) || type.kind == DebugType::kEnum) {
            // A 3-bit field, whose type was narrowed by FindMember, is refused here: whole bytes
            // would overwrite its neighbours.
            if (type.sizeBits != 8 && type.sizeBits != 16 && type.sizeBits != 32)
                DebugError(10, "assignment only supported on 1,2 and 4 byte integer types");
            unsigned char bytes[4];
            std::uint32_t n = static_cast<std::uint32_t>(type.sizeBits) / 8;
            // Lowest byte first: 0x1234 in a 16-bit object goes out as 0x34, 0x12.
            for (std::uint32_t i = 0; i < n; ++i)
                bytes[i] = static_cast<unsigned char>(value >> (8 * i));
            r_.memory->PokeBytes(target.address, n, bytes, 0);
        } else if (type.kind == DebugType::kPointer) {
            r_.memory->PokeWord(target.address, value, 0);
        } else {
            DebugError(10, "assignment only supported on integer, enum and pointer types");
        }
        // The reader may hold bytes from before the write, and the returned object must not be
        // read from them.
        r_.ClearCache();
        result = std::move(target);
    }

    ValueReader &r_;
};

} // namespace

// Returns 1 when the result is an object and 0 for a computed value; callers must test this before
// using address or value.
int EvaluateNode(ValueReader &reader, const ExpressionNode &node, NodeValue *result) {
    return Evaluator(reader).Node(node, *result);
}

// A core that is not known yet counts as having 4-byte words. Without a space the reader gets no
// memory either.
ValueReader ScopeReader(ExpressionScope &scope) {
    if (!scope.program)
        DebugError(40, "program must be set");
    AddressSpace *space = scope.program->space;
    CpuCore *core = space ? space->CoreIfKnown() : nullptr;
    ValueReader reader(space, space ? space->memory : nullptr, scope.Unit(), core ? core->wordSize : 4);
    reader.program = scope.program;
    return reader;
}

void EvaluateAddress(ExpressionScope &scope, const char *text, std::uint32_t *address, DebugType *type,
                     std::uint32_t *size, ScopePath *position, bool *hasPosition) {
    ExpressionNode node;
    ParseExpression(scope, text, &node);
    ValueReader reader = ScopeReader(scope);
    NodeValue value;
    if (EvaluateNode(reader, node, &value)) {
        *address = value.address;
        *type = value.type;
        // Bits are rounded up to bytes, so a 12-bit type takes 2; a type without a size reports 0.
        std::int32_t bits = reader.SizeBits(value.type);
        *size = bits > 0 ? (static_cast<std::uint32_t>(bits) + 7) / 8 : 0;
        *position = reader.position;
        *hasPosition = reader.hasPosition;
        return;
    }
    // A computed number is itself taken as the address, one word in size and without a position:
    // the text 0x1000 gives address 0x1000.
    if (value.value.kind != TypedValue::kInteger && value.value.kind != TypedValue::kPointer)
        DebugError(10, "not an integer type");
    *address = value.value.value;
    *type = value.type;
    *size = static_cast<std::uint32_t>(reader.wordSize);
    *position = ScopePath();
    *hasPosition = false;
}

std::int32_t EvaluateInteger(ExpressionScope &scope, const char *text) {
    ExpressionNode node;
    ParseExpression(scope, text, &node);
    ValueReader reader = ScopeReader(scope);
    NodeValue value;
    // An object is read from the target with its bit offset, so a bit field gives its own value.
    TypedValue read = EvaluateNode(reader, node, &value)
                          ? reader.Read(value.type, value.address, value.bitOffset)
                          : value.value;
    if (read.kind != TypedValue::kInteger && read.kind != TypedValue::kPointer)
        DebugError(10, "not an integer type");
    return static_cast<std::int32_t>(read.value);
}
