#include "support/regex/regex.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Failures

struct RxFailure {
    int code;
    const char *message;
};

[[noreturn]] void Fail(int code, const char *message) { throw RxFailure{code, message}; }

constexpr const char *kAllocationFailed = "RXALLOC: allocation failed";
constexpr const char *kNotReserved = "RXALLOC: rxreserve() failed/uncalled before call to rxalloc()";
constexpr const char *kNotReleased = "RXALLOC: previously allocated memory not yet rxrelease()d";

void DefaultErrorFunction(const char *message, int code) {
    std::printf("%s. (Error Code %d)\n", message, code);
    std::fflush(stdout);
}

RxErrorFunction errorFunction = DefaultErrorFunction;

void Report(const RxFailure &failure) { errorFunction(failure.message, failure.code); }

// ---------------------------------------------------------------------------------------------
// RXALLOC: blocks of 1,500 bytes (or a multiple for a large request) that never move.

RxAllocateFunction allocateFunction = std::malloc;
RxReallocateFunction reallocateFunction = std::realloc;
RxFreeFunction freeFunction = std::free;

struct Arena {
    char **blocks = nullptr; // every block, the current one last
    std::size_t count = 0;
    std::size_t slots = 0; // room in blocks
    std::size_t used = 0;  // bytes handed out of the current block
    std::size_t size = 0;  // bytes of the current block
} arena;

bool ArenaActive() { return arena.blocks != nullptr; }

// Adds a block of at least the given size; false when memory runs out.
bool AddBlock(std::size_t atLeast) {
    std::size_t size = (atLeast + kRxArenaStep - 1) / kRxArenaStep * kRxArenaStep;
    if (arena.count == arena.slots) {
        std::size_t slots = arena.slots ? arena.slots * 2 : 8;
        auto **blocks = static_cast<char **>(reallocateFunction(arena.blocks, slots * sizeof(char *)));
        if (!blocks)
            return false;
        arena.blocks = blocks;
        arena.slots = slots;
    }
    auto *block = static_cast<char *>(allocateFunction(size));
    if (!block)
        return false;
    arena.blocks[arena.count++] = block;
    arena.used = 0;
    arena.size = size;
    return true;
}

void Release() {
    for (std::size_t i = 0; i < arena.count; ++i)
        freeFunction(arena.blocks[i]);
    if (arena.blocks)
        freeFunction(arena.blocks);
    arena = Arena{};
}

// Starts the arena; a failure code, or 0.
int Reserve() {
    if (ArenaActive())
        return kRxNotReleased;
    if (!AddBlock(kRxArenaStep)) {
        Release();
        return kRxAllocationFailed;
    }
    return 0;
}

// n bytes from the arena, or none with the failure in *failure (the arena is then released).
void *Allocate(std::size_t n, RxFailure *failure) {
    if (!ArenaActive()) {
        *failure = {kRxAllocationFailed, kNotReserved};
        return nullptr;
    }
    // Each piece is rounded up to a multiple of 8 and carries an 8-byte size word in front.
    constexpr std::size_t kUnit = 8;
    std::size_t need = (n + kUnit - 1) / kUnit * kUnit + kUnit;
    if (arena.size - arena.used < need && !AddBlock(need)) {
        Release();
        *failure = {kRxAllocationFailed, kAllocationFailed};
        return nullptr;
    }
    char *piece = arena.blocks[arena.count - 1] + arena.used;
    arena.used += need;
    std::uint64_t size = n;
    std::memcpy(piece, &size, sizeof size);
    return piece + kUnit;
}

void *AllocateOrFail(std::size_t n) {
    RxFailure failure{};
    void *piece = Allocate(n, &failure);
    if (!piece)
        throw failure;
    return piece;
}

// ---------------------------------------------------------------------------------------------
// RXPP: the pattern's metacharacters become operator codes. Literal characters are 7 to 13 (from
// escapes), tab and 32 to 126, so no code can clash with one.

constexpr char kStar = 16;
constexpr char kPlus = 17;
constexpr char kQuestion = 18;
constexpr char kClassStart = 19;
constexpr char kClassEnd = 20;
constexpr char kGroupStart = 21;
constexpr char kGroupEnd = 22;
constexpr char kLineStart = 23;
constexpr char kLineEnd = 24;
constexpr char kAny = 25;
constexpr char kRange = 26;
constexpr char kAlternative = 27;
constexpr char kNegate = 28;

bool IsOperator(char c) { return c >= kStar && c <= kNegate; }
bool IsLiteral(char c) { return c != '\0' && !IsOperator(c); }

// The working copy, coded in place (it never grows: escapes only shrink it).
void Preprocess(const char *pattern, char *coded) {
    std::size_t length = std::strlen(pattern);
    for (std::size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(pattern[i]);
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            Fail(kRxUnprintable, "RXPP: unprintable character in regular expression");
    }
    bool inClass = false;
    std::size_t classOpen = 0; // where the class's members begin (after '[' and '^')
    char *out = coded;
    for (std::size_t i = 0; i < length; ++i) {
        char c = pattern[i];
        bool first = i == 0;
        bool last = i + 1 == length;
        bool classHead = inClass && i == classOpen;
        if (c == '\\' && !last) {
            static constexpr const char kNamed[] = "abfnrtv";
            static constexpr const char kValues[] = {7, 8, 12, 10, 13, 9, 11};
            char next = pattern[++i];
            const char *named = std::strchr(kNamed, next);
            *out++ = named ? kValues[named - kNamed] : next;
            continue;
        }
        char code = c;
        if (inClass) {
            if (c == '^' && i == classOpen && pattern[i - 1] == '[') {
                code = kNegate;
                classOpen = i + 1;
            } else if (c == ']' && !classHead) {
                code = kClassEnd;
                inClass = false;
            } else if (c == '-' && !classHead && !last && pattern[i + 1] != ']') {
                code = kRange;
            }
        } else {
            switch (c) {
            case '*':
                code = first ? c : kStar;
                break;
            case '+':
                code = first ? c : kPlus;
                break;
            case '?':
                code = first ? c : kQuestion;
                break;
            case '[':
                code = kClassStart;
                inClass = true;
                classOpen = i + 1;
                break;
            case '(':
                code = kGroupStart;
                break;
            case ')':
                code = kGroupEnd;
                break;
            case '^':
                code = first ? kLineStart : c;
                break;
            case '$':
                code = last ? kLineEnd : c;
                break;
            case '.':
                code = kAny;
                break;
            case '|':
                code = kAlternative;
                break;
            default:
                break;
            }
        }
        *out++ = code;
    }
    *out = '\0';
}

// ---------------------------------------------------------------------------------------------
// MAKEFSM

enum TestType {
    kEmptyLast = 0,
    kClass = 1,
    kString = 2,
    kLineEndTest = 3,
    kLineStartTest = 4,
    kAnyCharacter = 5,
    kCharacter = 6,
    kEmptyFirst = 7,
    kAccept = 8,
};

struct State;

struct Transition {
    State *target;
    int type;
    char character;     // kCharacter
    const char *text;   // kString: the literal; kClass: the member characters
    std::size_t length; // kString
};

struct State {
    Transition links[kRxMaxLinks];
    int count;
    int index;
};

class Builder {
  public:
    State *NewState() {
        auto *state = static_cast<State *>(AllocateOrFail(sizeof(State)));
        state->count = 0;
        state->index = stateCount++;
        return state;
    }

    Transition &Link(State *from, State *to, int type) {
        if (from->count >= kRxMaxLinks)
            Fail(kRxTooManyLinks, "MAKEFSM: internal error - MAXLINKS exceeded");
        Transition &link = from->links[from->count++];
        link = Transition{to, type, 0, nullptr, 0};
        return link;
    }

    char *NewText(const char *from, std::size_t length) {
        auto *text = static_cast<char *>(AllocateOrFail(length + 1));
        std::memcpy(text, from, length);
        text[length] = '\0';
        return text;
    }

    // Builds the machine of a coded pattern and returns its start state.
    State *Build(const char *p) {
        State *start = NewState();
        State *current = start;
        int level = 0;
        Level levels[kRxMaxGroups + 1];
        levels[0] = Level{start, NewState(), nullptr, false};

        while (*p) {
            Level &here = levels[level];
            char c = *p;
            if (IsLiteral(c)) {
                State *next = NewState();
                if (IsQuantifierOrClass(p[1])) {
                    Link(current, next, kCharacter).character = c;
                    ++p;
                } else {
                    // A run of literal characters, up to one that a quantifier or class follows.
                    const char *run = p;
                    while (IsLiteral(*p) && !IsQuantifierOrClass(p[1]))
                        ++p;
                    Transition &link = Link(current, next, kString);
                    link.length = static_cast<std::size_t>(p - run);
                    link.text = NewText(run, link.length);
                }
                here.operand = current;
                current = next;
                continue;
            }
            ++p;
            switch (c) {
            case kClassStart: {
                State *next = NewState();
                Link(current, next, kClass).text = ClassMembers(p);
                here.operand = current;
                current = next;
                break;
            }
            case kAny: {
                State *next = NewState();
                Link(current, next, kAnyCharacter);
                here.operand = current;
                current = next;
                break;
            }
            case kLineStart:
            case kLineEnd: {
                State *next = NewState();
                Link(current, next, c == kLineStart ? kLineStartTest : kLineEndTest);
                here.operand = nullptr; // an anchor cannot be quantified
                current = next;
                break;
            }
            case kGroupStart:
                if (level == kRxMaxGroups)
                    Fail(kRxTooDeep, "MAKEFSM: maximum nesting level exceeded");
                levels[++level] = Level{current, NewState(), nullptr, false};
                break;
            case kAlternative:
                Link(current, here.join, kEmptyFirst);
                here.alternatives = true;
                here.operand = nullptr;
                current = here.start;
                break;
            case kGroupEnd:
                if (level == 0)
                    Fail(kRxUnmatchedClose, "MAKEFSM: close brace with no matching open brace");
                if (here.alternatives) {
                    Link(current, here.join, kEmptyFirst);
                    current = here.join;
                }
                --level;
                levels[level].operand = here.start;
                break;
            case kStar:
            case kPlus:
            case kQuestion: {
                State *operand = here.operand;
                if (!operand)
                    Fail(kRxNoOperand, c == kStar   ? "MAKEFSM: operator used without operand (*)"
                                       : c == kPlus ? "MAKEFSM: operator used without operand (+)"
                                                    : "MAKEFSM: operator used without operand (?)");
                if (c == kStar) {
                    State *next = NewState();
                    Link(current, next, kEmptyFirst);
                    Link(current, operand, kEmptyLast);
                    Link(operand, next, kEmptyFirst);
                    current = next;
                } else if (c == kPlus) {
                    Link(current, operand, kEmptyLast);
                } else {
                    Link(operand, current, kEmptyFirst);
                }
                here.operand = nullptr;
                break;
            }
            default:
                // The class end, range and negation codes occur only inside a class, which
                // ClassMembers reads as a whole.
                break;
            }
        }
        if (level > 0)
            Fail(kRxExtraOpen, "MAKEFSM: extra '(' in regexp");
        if (levels[0].alternatives) {
            Link(current, levels[0].join, kEmptyFirst);
            current = levels[0].join;
        }
        Link(current, nullptr, kAccept);
        return start;
    }

    int States() const { return stateCount; }

  private:
    struct Level {
        State *start;      // where the group began
        State *join;       // where its alternatives meet
        State *operand;    // where the last operand began; none when there is none to quantify
        bool alternatives; // the group had a '|'
    };

    static bool IsQuantifierOrClass(char c) {
        return c == kStar || c == kPlus || c == kQuestion || c == kClassStart;
    }

    // Reads a class after its '[' up to and past its ']' (or the end of the pattern) and returns
    // its member characters among 32 to 126.
    char *ClassMembers(const char *&p) {
        bool member[128] = {};
        bool negate = *p == kNegate;
        if (negate)
            ++p;
        int previous = -1;
        for (; *p && *p != kClassEnd; ++p) {
            auto c = static_cast<unsigned char>(*p);
            if (c == static_cast<unsigned char>(kRange) && previous >= 0 && IsLiteral(p[1])) {
                int to = static_cast<unsigned char>(*++p);
                int low = previous < to ? previous : to;
                int high = previous < to ? to : previous;
                for (int k = low; k <= high && k < 128; ++k)
                    member[k] = true;
                previous = -1;
                continue;
            }
            if (c == static_cast<unsigned char>(kRange))
                c = '-';
            if (c < 128)
                member[c] = true;
            previous = c;
        }
        if (*p == kClassEnd)
            ++p;
        char members[96];
        std::size_t count = 0;
        for (int k = 32; k <= 126; ++k)
            if (member[k] != negate)
                members[count++] = static_cast<char>(k);
        return NewText(members, count);
    }

    int stateCount = 0;
};

// ---------------------------------------------------------------------------------------------
// RUNFSM

class Runner {
  public:
    Runner(const char *text, int states)
        : text(text), length(std::strlen(text)), states(static_cast<std::size_t>(states)),
          entered(this->states * (length + 1)) {}

    // The first match: its start, and its length in *matched; none when there is none.
    const char *Run(State *start, int *matched) {
        for (std::size_t from = 0; from < length; ++from) {
            depth = 0;
            Enter(start, from);
            while (depth > 0) {
                Pending pending = stack[--depth];
                const Transition &link = *pending.link;
                std::size_t at = pending.at;
                char c = text[at];
                switch (link.type) {
                case kAccept:
                    *matched = static_cast<int>(at - from);
                    return text + from;
                case kEmptyFirst:
                case kEmptyLast:
                    Enter(link.target, at);
                    break;
                case kCharacter:
                    if (c != '\0' && c == link.character)
                        Enter(link.target, at + 1);
                    break;
                case kAnyCharacter:
                    if (c != '\0' && c != '\n')
                        Enter(link.target, at + 1);
                    break;
                case kLineStartTest:
                    if (at == 0 || text[at - 1] == '\n')
                        Enter(link.target, at);
                    break;
                case kLineEndTest:
                    if (c == '\n')
                        Enter(link.target, at + 1);
                    else if (c == '\r' && text[at + 1] == '\n')
                        Enter(link.target, at + 2);
                    else if (c == '\0')
                        Enter(link.target, at);
                    break;
                case kString:
                    if (std::strncmp(text + at, link.text, link.length) == 0)
                        Enter(link.target, at + link.length);
                    break;
                case kClass:
                    if (c != '\0' && std::strchr(link.text, c))
                        Enter(link.target, at + 1);
                    break;
                default:
                    Fail(kRxUnknownTest, "RUNFSM: internal error - unknown test type encountered");
                }
            }
        }
        *matched = 0;
        return nullptr;
    }

  private:
    struct Pending {
        const Transition *link;
        std::size_t at;
    };

    // Pushes the state's transitions: type 0 first and the accept last, each type in the order the
    // transitions were made, so that the last pushed is tried first. A state already entered at
    // this text position (from any start position) is not entered again: the search from there
    // has failed or is in progress, and repeating it could only go round an empty loop until the
    // stack is full. This also bounds the work of one match by states times text length.
    void Enter(const State *state, std::size_t at) {
        std::size_t key = at * states + static_cast<std::size_t>(state->index);
        if (entered[key])
            return;
        entered[key] = true;
        for (int type = kEmptyLast; type <= kAccept; ++type) {
            for (int i = 0; i < state->count; ++i) {
                if (state->links[i].type != type)
                    continue;
                if (depth == kRxStackSize)
                    Fail(kRxStackFull, "RUNFSM: number of backtrack positions exceeded STACKSIZE");
                stack[depth++] = Pending{&state->links[i], at};
            }
        }
    }

    const char *text;
    std::size_t length;
    std::size_t states;
    Pending stack[kRxStackSize];
    int depth = 0;
    std::vector<bool> entered; // by text position and state, across all start positions
};

// What one match holds: the arena and the working copy, both released on every way out.
class Session {
  public:
    Session() {
        if (int code = Reserve())
            Fail(code, code == kRxNotReleased ? kNotReleased : kAllocationFailed);
        reserved = true;
    }
    ~Session() {
        if (copy)
            freeFunction(copy);
        if (reserved)
            Release();
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    char *Copy(std::size_t size) {
        copy = static_cast<char *>(allocateFunction(size));
        if (!copy)
            Fail(kRxAllocationFailed, kAllocationFailed);
        return copy;
    }

  private:
    bool reserved = false;
    char *copy = nullptr;
};

} // namespace

const char *match(const char *pattern, const char *text, int *length) {
    RxFailure failure{};
    const char *found = nullptr;
    int matched = 0;
    try {
        if (pattern && text && *text) {
            Session session;
            char *coded = session.Copy(std::strlen(pattern) + 1);
            Preprocess(pattern, coded);
            Builder builder;
            State *start = builder.Build(coded);
            found = Runner(text, builder.States()).Run(start, &matched);
        }
    } catch (const RxFailure &caught) {
        failure = caught;
    }
    if (failure.code) {
        // The session has released everything; the error function may now unwind freely.
        if (length)
            *length = -1;
        Report(failure);
        return nullptr;
    }
    if (length)
        *length = found ? matched : 0;
    return found;
}

RxErrorFunction rxseterrorfunction(RxErrorFunction function) {
    RxErrorFunction previous = errorFunction;
    errorFunction = function ? function : DefaultErrorFunction;
    return previous;
}

void rxsetallocator(RxAllocateFunction allocate, RxReallocateFunction reallocate, RxFreeFunction free) {
    allocateFunction = allocate ? allocate : std::malloc;
    reallocateFunction = reallocate ? reallocate : std::realloc;
    freeFunction = free ? free : std::free;
}

int rxreserve() {
    if (int code = Reserve()) {
        Report({code, code == kRxNotReleased ? kNotReleased : kAllocationFailed});
        return 0;
    }
    return 1;
}

void *rxalloc(std::size_t n) {
    RxFailure failure{};
    void *piece = Allocate(n, &failure);
    if (!piece)
        Report(failure);
    return piece;
}

void rxrelease() { Release(); }
