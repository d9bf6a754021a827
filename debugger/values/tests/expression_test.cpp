/*
 * Checks the expression parser alone, without a program or target memory. Resolve stands in for
 * the symbol lookup and knows a handful of variables, types and one enumeration constant. Parse
 * runs the parser inside a guarded region and gives either the tree, written out by Tree, or the
 * error code and text. The table tests compare that string with the expected one, so a wrong
 * grouping shows up as a different nesting.
 */
#include "debugger/values/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "debugger/engine/output.h"
#include "support/base/exceptions.h"

namespace {

// Names of the test scope: a, b, c, p, q are variables, T, int and the other names of kTypes
// types, red the enumeration constant 1; anything else is unknown (error 4).
NameLookup Resolve(const std::string &name, const char *, bool global) {
    // Names must match in full, so the parser has to join the words of a type and bring them to
    // one of these spellings before it asks: short int arrives as short, and long unsigned int as
    // unsigned long.
    static const std::pair<const char *, std::int32_t> kTypes[] = {{"T", 9},
                                                                   {"int", 4},
                                                                   {"unsigned", 30},
                                                                   {"unsigned int", 19},
                                                                   {"signed char", 31},
                                                                   {"unsigned long", 17},
                                                                   {"short", 5},
                                                                   {"struct s", 41}};
    NameLookup lookup;
    for (const auto &[typeName, id] : kTypes) {
        if (name != typeName)
            continue;
        lookup.kind = NameLookup::kTypeName;
        // The id is what tells the types apart in the trees; kind and size are the same for all of
        // them.
        lookup.type.id = id;
        lookup.type.kind = DebugType::kSigned;
        lookup.type.sizeBits = 32;
        return lookup;
    }
    if (name == "red") {
        lookup.kind = NameLookup::kNumber;
        lookup.value = 1;
        return lookup;
    }
    // The length test comes first because find would also accept an empty name or a run such as
    // ab. Error 4 puts "not a symbol" before the text given here.
    if (name.size() != 1 || std::string("abcpq").find(name) == std::string::npos)
        DebugError(4, "%s in symbol table", name.c_str());
    lookup.identifier.kind = ExpressionNode::kIdentifier;
    // The prefix makes the global flag visible in the tree, so ::a can be told from a.
    lookup.identifier.name = global ? "::" + name : name;
    return lookup;
}

// Tree indexes this table and kUnary with the node's value, so the order must match the parser's
// operator numbers. A changed order would print the wrong operator for a correct tree.
const char *const kBinary[] = {"+",  "-",  "*",  "/", "%", "&",  "|",  "^",  "<<",
                               ">>", "&&", "||", ">", "<", ">=", "<=", "==", "!="};
const char *const kUnary[] = {"!", "~", "+", "-"};

// The tree as an S-expression.
std::string Tree(const ExpressionNode &node) {
    switch (node.kind) {
    case ExpressionNode::kIdentifier:
        return node.name;
    case ExpressionNode::kIndex:
        return "(index " + Tree(*node.a) + " " + Tree(*node.b) + ")";
    case ExpressionNode::kSlice:
        return "(slice " + Tree(*node.a) + " " + Tree(*node.b) + " " + Tree(*node.c) + ")";
    case ExpressionNode::kMember:
        return "(member " + Tree(*node.a) + " " + node.name + ")";
    case ExpressionNode::kDereference:
        return "(deref " + Tree(*node.a) + ")";
    case ExpressionNode::kCast: {
        // A pointer or array shows the id of its target, and an array its count as well; other
        // types show their own id. Thus (T [4]) a becomes (cast (array 9 4) a).
        std::string type =
            node.type.kind == DebugType::kPointer ? "(ptr " + std::to_string(node.type.target) + ")"
            : node.type.kind == DebugType::kArray
                ? "(array " + std::to_string(node.type.target) + " " + std::to_string(node.type.count) + ")"
                : std::to_string(node.type.id);
        return "(cast " + type + " " + Tree(*node.a) + ")";
    }
    case ExpressionNode::kConstant:
        return std::to_string(node.value);
    case ExpressionNode::kAddressOf:
        return "(addr " + Tree(*node.a) + ")";
    case ExpressionNode::kBinary:
        return std::string("(") + kBinary[node.value] + " " + Tree(*node.a) + " " + Tree(*node.b) + ")";
    case ExpressionNode::kUnary:
        return std::string("(") + kUnary[node.value] + " " + Tree(*node.a) + ")";
    case ExpressionNode::kAssignment:
        return "(= " + Tree(*node.a) + " " + Tree(*node.b) + ")";
    default:
        // A kind without a case above yields a text that no expected tree contains, so the
        // comparison fails.
        return "?";
    }
}

// The tree of a text, or "error <code>: <text>" when it fails.
std::string Parse(const char *text) {
    ExpressionNode node;
    std::string result;
    if (GuardedRegion([&] { ParseExpression(Resolve, text, &node); }) != 0)
        return "error " + std::to_string(DebugErrorCode()) + ": " + DebugErrorText();
    // The text is built before the nodes are freed, because Tree walks them.
    result = Tree(node);
    FreeExpression(&node);
    return result;
}

struct Case {
    const char *text;
    // Holds the expected error text instead in the table of failures.
    const char *tree;
};

TEST(ParseExpression, BuildsTheTreesOfThePrecedenceTable) {
    // Empty or blank text counts as 0, and parsing ends at a newline. Operators of one level group
    // to the left, so a - b - c is (- (- a b) c), but assignment groups to the right. Postfix
    // forms bind before prefix ones, and p->q has no node of its own: it becomes a member of a
    // dereference. A lone signed means int, while a lone unsigned is looked up under its own name.
    const Case cases[] = {
        {"", "0"},
        {"  ", "0"},
        {"42", "42"},
        {"0x10", "16"},
        {"red", "1"},
        {"-a[1]", "(- (index a 1))"},
        {"*p->q", "(deref (member (deref p) q))"},
        {"p->q", "(member (deref p) q)"},
        {"(*p).q", "(member (deref p) q)"},
        {"(T) a + 1", "(+ (cast 9 a) 1)"},
        {"(T *) a", "(cast (ptr 9) a)"},
        {"(T [4]) a", "(cast (array 9 4) a)"},
        {"a = b = c", "(= a (= b c))"},
        {"1 + * p", "(+ 1 (deref p))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a + b * c", "(+ a (* b c))"},
        {"a || b && c | a ^ b & c", "(|| a (&& b (| c (^ a (& b c)))))"},
        {"a == b < c << 1", "(== a (< b (<< c 1)))"},
        {"a != b >= c >> 2 % 3", "(!= a (>= b (>> c (% 2 3))))"},
        {"a <= b > c / 2", "(> (<= a b) (/ c 2))"},
        {"!~+-a", "(! (~ (+ (- a))))"},
        {"&a[1].q", "(addr (member (index a 1) q))"},
        {"a[1..2]", "(slice a 1 2)"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"::a", "::a"},
        {"a\nignored", "a"},
        // Types named in several words.
        {"(unsigned int) a", "(cast 19 a)"},
        {"(unsigned\t int [2]) a", "(cast (array 19 2) a)"},
        {"(unsigned) a", "(cast 30 a)"},
        {"(signed int) a", "(cast 4 a)"},
        {"(signed char) a", "(cast 31 a)"},
        {"(struct s *) a", "(cast (ptr 41) a)"},
        {"(short int) a", "(cast 5 a)"},
        {"(long unsigned int) a", "(cast 17 a)"},
        {"(signed) a", "(cast 4 a)"},
        {"(int) a", "(cast 4 a)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Parse(c.text), c.tree) << c.text;
}

TEST(ParseExpression, SyntaxErrorsAndUnknownCharactersAreErrorTenWithoutDetail) {
    // Syntax errors end in a space because their detail is empty. An error raised by Resolve comes
    // through with its own code and text, as for x. A struct tag is looked up together with its
    // keyword, so the message names struct t. In (unsigned a) b the type is known and the stray
    // word after it is the syntax error. An array count must be a constant, so [b] is refused.
    const Case cases[] = {
        {"1 +", "error 10: invalid type expression "},
        {"x", "error 4: not a symbol x in symbol table"},
        {"a # b", "error 10: invalid type expression "},
        {"(a", "error 10: invalid type expression "},
        {"a b", "error 10: invalid type expression "},
        {"a : b", "error 10: invalid type expression "},
        {"a.1", "error 10: invalid type expression "},
        {"a[1", "error 10: invalid type expression "},
        {"(T [b]) a", "error 10: invalid type expression "},
        {"(x [2]) a", "error 4: not a symbol x in symbol table"},
        {")", "error 10: invalid type expression "},
        {"(unsigned a) b", "error 10: invalid type expression "},
        {"(struct t) a", "error 4: not a symbol struct t in symbol table"},
        {"(struct) a", "error 4: not a symbol struct in symbol table"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Parse(c.text), c.tree) << c.text;
}

TEST(ParseExpression, AnArrayCastNeedsTheTypeInt) {
    // Hides int and passes every other name on to Resolve, so a failure below can come from the
    // missing int alone.
    NameResolver withoutInt = [](const std::string &name, const char *rest, bool global) {
        if (name == "int")
            DebugError(4, "%s in symbol table", name.c_str());
        return Resolve(name, rest, global);
    };
    ExpressionNode node;
    EXPECT_NE(GuardedRegion([&] { ParseExpression(withoutInt, "(T [2]) a", &node); }), 0);
    // The parser replaces the resolver's error text with its own.
    EXPECT_EQ(DebugErrorText(), "unknown type int");
    // A pointer cast does not depend on int, so the same resolver suffices here.
    EXPECT_EQ(GuardedRegion([&] { ParseExpression(withoutInt, "(T *) a", &node); }), 0);
}

} // namespace
