// Writes random integer-constant C expressions, one a line, for checking the debugger's evaluator
// against a C compiler: cexprgen SEED COUNT.
//
// The expressions use parentheses, the unary operators - ~ ! +, the binary operators + - * / % & |
// ^ << >> && || > < >= <= == !=, decimal constants from 0 to 2147483647 without leading zeros and
// shift counts from 0 to 31. Every subexpression is computed as a 32-bit int with wrapping
// arithmetic, and no division or remainder has the divisor 0 or the operands -2147483648 and -1: C
// skips the right side of && and || where the evaluator does not, so even a skipped side must be
// safe. Each operation is written within parentheses, so that no two signs run together.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

struct Expression {
    std::string text;
    std::int32_t value;
};

class Generator {
  public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    Expression Make(int depth) {
        unsigned choice = Below(10);
        if (depth == 0 || choice < 2)
            return Constant();
        if (choice < 4)
            return Unary(depth);
        return Binary(depth);
    }

  private:
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }

    Expression Constant() {
        // Small numbers most of the time, so that comparisons and divisions have interesting cases.
        std::uint32_t value = Below(4) == 0 ? Below(2147483648u) : Below(4) == 0 ? Below(100000) : Below(20);
        return {std::to_string(value), static_cast<std::int32_t>(value)};
    }

    Expression Unary(int depth) {
        Expression operand = Make(depth - 1);
        auto v = static_cast<std::uint32_t>(operand.value);
        static const char *const kSigns[] = {"-", "~", "!", "+"};
        unsigned op = Below(4);
        std::uint32_t result = op == 0 ? 0u - v : op == 1 ? ~v : op == 2 ? (v == 0) : v;
        return {std::string(kSigns[op]) + "(" + operand.text + ")", static_cast<std::int32_t>(result)};
    }

    Expression Binary(int depth) {
        static const char *const kOperators[] = {"+",  "-",  "*", "/", "%",  "&",  "|",  "^",  "<<",
                                                 ">>", "&&", "||", ">", "<", ">=", "<=", "==", "!="};
        unsigned op = Below(18);
        Expression left = Make(depth - 1);
        Expression right;
        if (op == 8 || op == 9) {
            right.value = static_cast<std::int32_t>(Below(32));
            right.text = std::to_string(right.value);
        } else {
            right = Make(depth - 1);
        }
        if (op == 3 || op == 4) {
            for (int tries = 0; right.value == 0 || (left.value == INT32_MIN && right.value == -1); ++tries)
                right = tries < 8 ? Make(depth - 1) : Expression{"7", 7};
        }
        auto a = static_cast<std::uint32_t>(left.value), b = static_cast<std::uint32_t>(right.value);
        std::int32_t sa = left.value, sb = right.value;
        std::uint32_t r = 0;
        switch (op) {
        case 0: r = a + b; break;
        case 1: r = a - b; break;
        case 2: r = a * b; break;
        case 3: r = static_cast<std::uint32_t>(sa / sb); break;
        case 4: r = static_cast<std::uint32_t>(sa % sb); break;
        case 5: r = a & b; break;
        case 6: r = a | b; break;
        case 7: r = a ^ b; break;
        case 8: r = a << b; break;
        case 9: r = static_cast<std::uint32_t>(sa >> b); break;
        case 10: r = a && b; break;
        case 11: r = a || b; break;
        case 12: r = sa > sb; break;
        case 13: r = sa < sb; break;
        case 14: r = sa >= sb; break;
        case 15: r = sa <= sb; break;
        case 16: r = a == b; break;
        default: r = a != b; break;
        }
        return {"(" + left.text + " " + kOperators[op] + " " + right.text + ")", static_cast<std::int32_t>(r)};
    }

    std::mt19937 random_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cexprgen SEED COUNT\n");
        return 2;
    }
    Generator generator(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0)));
    long count = std::strtol(argv[2], nullptr, 0);
    for (long i = 0; i < count; ++i)
        std::printf("%s\n", generator.Make(4).text.c_str());
    return 0;
}
