// Internals of the command language shared by its modules: instructions, programs, call frames,
// the executor, and the interface between the lexer, the parser and the compiler actions.
#pragma once

#include "support/cl/cl.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

// Grows whenever a scope (or the table that is the local scope) takes a new stamp (CLTable) or
// goes, and whenever another local scope is made current: while it stays the same, every variable
// reference resolves as it did.
extern std::uint64_t clscopeepoch;

// The assignment of the value's text to a variable or element named by a host: the name is a
// variable name (an identifier naming no command, keyword or procedure) followed by fields (.name) and subscripts ([key] with a literal word or number, or
// ["key"] with any text up to the quote and bracket that end it). Each key is written back quoted,
// so no name can add text that runs; a name of another shape gives no text.
std::optional<std::string> classignmenttext(const char *name, const std::string &value);

// Instruction kinds.
enum : int {
    kInsOperation = 0,
    kInsInteger = 1,
    kInsString = 2,
    kInsLink = 3,
    kInsControl = 4,
    kInsEndMark = 5,
    kInsBoundary = 6,
    kInsStatementEnd = 7, // releases the leftovers of a statement (never traced, never skipped)
};

using CLOperation = void (*)();
using CLControl = CLInstruction *(*)(CLInstruction *self);

// The translation of a segment (the instructions from one to its end mark) into an array of steps
// for the executor; made when the segment runs a second time, held by its first instruction.
struct CLSegment;
void clfreesegment(CLSegment *segment);

struct CLInstruction {
    int line = 0;
    int runs = 0; // runs of the segment that starts here before it had its steps
    const char *file = nullptr; // pooled
    int kind = 0;
    std::int32_t integer = 0;      // integer datum
    CLOperation operation = nullptr;
    CLControl control = nullptr;
    CLString *text = nullptr;      // string datum (held)
    CLInstruction *link = nullptr; // link target
    CLInstruction *aux = nullptr;  // the operator of a short-circuit test
    CLInstruction *next = nullptr;
    // Lookup cache of a variable reference: the variable found, valid while the scope epoch stays
    // or else while the local scope (its stamp in cacheSerial) and the global scope keep their
    // stamps. A call keeps the version of the procedure or command table in cacheSerial.
    std::uint64_t cacheSerial = 0;
    std::uint64_t cacheGlobalStamp = 0;
    std::uint64_t cacheEpoch = 0;
    CLVariable *cacheVariable = nullptr;
    union {
        CLProgram *cacheProcedure = nullptr; // of a call-procedure operation
        const CLCommand *cacheCommand;       // of a call-command operation (with the table's version)
    };
    CLSegment *segment = nullptr; // the steps of the segment that starts here (owned)
};

// An operand stack: values in one block that grows by doubling.
class CLStack {
  public:
    CLStack() = default;
    CLStack(const CLStack &) = delete;
    CLStack &operator=(const CLStack &) = delete;
    ~CLStack() {
        clear();
        std::free(data_);
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    CLValue &back() { return data_[size_ - 1]; }
    CLValue &front() { return data_[0]; }
    CLValue &operator[](std::size_t i) { return data_[i]; }
    [[gnu::always_inline]] void push_back(CLValue &&value) {
        if (size_ == capacity_)
            Grow();
        new (&data_[size_]) CLValue(std::move(value));
        ++size_;
    }
    void push_back(const CLValue &value) {
        CLValue copy(value); // the value may stand in this stack, which may move as it grows
        push_back(std::move(copy));
    }
    [[gnu::always_inline]] void pop_back() { data_[--size_].~CLValue(); }
    // Pushes the integer n.
    [[gnu::always_inline]] void PushInteger(std::int32_t n) {
        if (size_ == capacity_)
            Grow();
        new (&data_[size_]) CLValue();
        data_[size_].SetInteger(n);
        ++size_;
    }
    void resize(std::size_t n) {
        while (size_ > n)
            pop_back();
        while (size_ < n)
            push_back(CLValue());
    }
    void clear() { resize(0); }

  private:
    void Grow();
    CLValue *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct CLProgram {
    char *key = nullptr; // the name (malloc'd; none for the program of a clexecute); first, as the
                         // procedure table's hash and compare functions read it there
    int running = 0;
    int deletePending = 0;
    bool named = false;
    CLInstruction *first = nullptr;
    CLInstruction *last = nullptr;
    std::string help;
    bool hasHelp = false;
    bool startup = false; // defined by the program's own start-up files (clmarkstartupprocedures)
};

void clfreeprogram(CLProgram *program);
// Frees the program's instructions and leaves it empty, for more to be appended.
void clfreeinstructions(CLProgram *program);

struct CLCallFrame {
    const char *name = nullptr; // the procedure's own name (it outlives its calls)
    bool named = false;
    bool entered = false; // pushcall was done
    const char *file = nullptr;
    int line = 0;
    CLTable *arguments = nullptr; // the call's scope; kept, emptied, while the frame waits in the pool
    CLTable *savedLocal = nullptr;
    CLStack stack;
    int count = 0;
    std::vector<CLVariable *> anonymous;         // anonymous temporaries made while this frame ran
    CLVariable *result = nullptr;                // "$" of an entered frame (held by its scope)
    CLVariable *argumentCount = nullptr;         // "$#" of an entered frame (held by its scope)
    std::vector<CLVariable *> argumentVariables; // "$1".."$n" as added (held by the scope)
    // The scope of the last call through this frame may still hold that call's variables, unset:
    // "$1".."$k" and "$#" and "$" (none where it does not). The next call takes them where it
    // makes the same names, so that its scope is as if made afresh.
    std::vector<CLVariable *> linkedArguments;
    CLVariable *linkedCount = nullptr;
    CLVariable *linkedResult = nullptr;
    // Variables of an earlier call through this frame that no scope holds and nothing refers to
    // any more, named "$1".."$n", "$#" and "$", kept for a later call (none where there is none).
    std::vector<CLVariable *> spareArguments;
    CLVariable *spareCount = nullptr;
    CLVariable *spareResult = nullptr;
    CLCallFrame *previous = nullptr;
};

// ------------------------------------------------------------------ execution state (clexec.cpp)
extern CLCallFrame *clframes;        // newest first
extern CLInstruction *clcurrentins;  // the instruction being executed
extern int clerrormodevalue;
extern int clcalldepth;              // nesting of calls, command runs, when runs and clexecutes
inline constexpr int kCLMaxCallDepth = 256;
inline constexpr int kCLMaxIncludeDepth = 64;

extern CLStack clnostack;
// The operand stack of the current frame.
inline CLStack &clstack() { return clframes ? clframes->stack : clnostack; }
inline void clpush(CLValue value) { clstack().push_back(std::move(value)); }
[[noreturn]] void clunderflow();
inline CLValue clpopraw() {
    CLStack &s = clstack();
    if (s.empty())
        clunderflow();
    CLValue v = std::move(s.back());
    s.pop_back();
    return v;
}
CLValue clpopvalue();
CLValue clpopstring();
std::int32_t clpopinteger();
CLVariable *clpopreference(CLValue &holder);
CLVariable *clpopsetreference(CLValue &holder);
CLTable *clpoparrayreference(CLValue &holder);
std::int32_t clpeekinteger();
// The value of a variable; error 16 when unset (the variable is then removed from a global or
// array table).
CLValue cldereference(CLVariable *variable);
[[noreturn]] void clunseterror(CLVariable *variable);

// n in signed decimal into a buffer of at least 12 bytes; gives its length.
inline std::size_t clintegertext(char *buffer, std::int32_t n) {
    char *end = std::to_chars(buffer, buffer + 11, n).ptr;
    *end = '\0';
    return static_cast<std::size_t>(end - buffer);
}

// "$n" into a buffer of at least 16 bytes; gives its length.
inline std::size_t clargumentname(char *buffer, std::int32_t n) {
    buffer[0] = '$';
    return 1 + clintegertext(buffer + 1, n);
}

// Runs instructions up to the end mark. False when an operation of the last statement failed while
// errors are ignored (the rest of that statement was skipped).
bool clrun(CLInstruction *first);
void clpushcall(const char *name);
void clpopcall(bool takeResult);
void clcreateframe();
void clrunprocedure(CLProgram *program);
// Counts a call: serves the host, raises a requested interrupt and asks the host's step hook.
void clenterdepth();
// The same for a text that clexecute starts, which serves the host and raises an interrupt only
// inside its run.
void clenterexecute();
// Makes the event that an interrupt request signals (once; clinit calls it).
void clmakeinterruptevent();
void clleavedepth();
// A new text of length bytes (NUL-terminated), which the caller fills through *bytes.
CLValue clnewtext(std::size_t length, char **bytes);
// Gives a text at least capacity bytes of room (its bytes kept).
void clgrowstring(CLString *text, std::size_t capacity);
// Makes an anonymous variable of the current local scope holding the value.
CLVariable *clanonymous(const CLValue &value);
void clcountanonymous(int delta);
// cllookup with the name's length known.
CLVariable *cllookupn(CLTable *table, const char *name, std::size_t length);
// The variable of that name in the table, else a new one.
CLVariable *clfindormake(CLTable *table, const char *name, std::size_t length);
// Adds a variable that the table is known not to hold yet.
CLVariable *clmakenew(CLTable *table, const char *name, std::size_t length);
// Empties a call's scope that holds exactly its n argument variables, its "$#" and its "$", and
// that nothing but its frame holds, through the variables' own buckets; the scope stays, empty,
// for another use. A variable nothing else refers to is left unset with a count of 0, for the
// caller to reuse (clrelink) or free (clfreevariable). Gives false and leaves everything as it is
// when the scope holds anything else or is held elsewhere.
bool clemptycallscope(CLTable *scope, CLVariable *const *arguments, std::size_t n, CLVariable *count,
                      CLVariable *result);
// Keeps a call's scope that holds exactly its n argument variables, its "$#" and its "$", and
// that nothing but its frame holds, with its variables in place, as long as nothing else refers
// to them either: their values go. Gives false and changes nothing otherwise.
bool clkeepcallscope(CLTable *scope, CLVariable *const *arguments, std::size_t n, CLVariable *count,
                     CLVariable *result);
// Takes an unset variable that only its scope holds out of the scope; its count falls to 0.
void clunlink(CLVariable *variable);
// Adds such a variable, which the scope is known not to hold by that name, to a scope again.
void clrelink(CLTable *scope, CLVariable *variable);
void clfreevariable(CLVariable *variable);
// Frees a frame's kept scope, whose variables the caller has freed, without going through the
// reuse pools (which may be gone already when the program ends).
void clfreeemptyscope(CLTable *scope);
// The regex search behind the `*` operator: the start of the first match and its length.
const char *clregexmatch(const char *pattern, const char *text, int *length);
void clfreeframes(CLCallFrame *stopAt);
// Copies the text into the buffer of the size, cut to fit before its terminating NUL: the length
// copied; nothing written and 0 for a size of 0.
int clcopytext(const std::string &text, char *buffer, std::size_t size);
// The calls from the frame given (the newest by default) outward, one line each: "name-file(line)".
std::string clcalltracetext(const CLCallFrame *from);
inline std::string clcalltracetext() { return clcalltracetext(clframes); }
void clresetexecution();
void clsetcurrentcommand(const char *name);
// Grows whenever a command is added or removed.
extern std::uint64_t clcommandversion;

// Procedure table.
CLProgram *cldefineprocedure(const char *name);
void clenterprocedure(CLProgram *program);
void clremoveprocedureentry(CLProgram *program);

// The regex error callback of the language.
void clinstallregexerrors();

// ------------------------------------------------------------------ compiler (clcompile.cpp)
extern CLProgram *cltarget; // the program the parser's actions append to
CLInstruction *clemit(int kind);
CLInstruction *clemitop(CLOperation operation);
CLInstruction *clemitcontrol(CLControl control);
CLInstruction *clemitint(std::int32_t n);
CLInstruction *clemitstring(const char *text);
CLInstruction *clemitmark();
CLInstruction *clemitconstint(std::int32_t n);
CLInstruction *clemitconststring(const char *text);
CLInstruction *clemitlinks(CLControl control, int count);
void cllink(CLInstruction *control, int slot, CLInstruction *target);
[[noreturn]] void clillegallocation();
// The target of link slot (1-based) of a control.
inline CLInstruction *clslot(CLInstruction *control, int slot) {
    CLInstruction *ins = control;
    for (int i = 0; i < slot && ins; ++i)
        ins = ins->next;
    if (!ins || ins->kind != kInsLink)
        clillegallocation();
    return ins->link;
}

// Operations and controls the parser appends.
namespace clops {
void Nop();
void Add();
void Subtract();
void Multiply();
void Divide();
void Remainder();
void Equal();
void NotEqual();
void Greater();
void Less();
void GreaterEqual();
void LessEqual();
void BitAnd();
void BitOr();
void BitXor();
void ShiftLeft();
void ShiftRight();
void LogicalAnd();
void LogicalOr();
void Negate();
void Plus();
void PreIncrement();
void PreDecrement();
void Not();
void Complement();
void PostIncrement();
void PostDecrement();
void Assign();
void CompoundAssign();
void Subscript();
void DeclareEmptyArray();
void InitialiseDeclared();
void ArrayStart();
void ArrayElement();
void PushArgument();
void PushArgumentCount();
void AddAllArguments();
void AddArgument();
void CreateFrame();
void CallProcedure();
void CallCommand();
void Label();
CLInstruction *PushConstant(CLInstruction *self);
CLInstruction *VariableReference(CLInstruction *self);
CLInstruction *LocalDeclaration(CLInstruction *self);
CLInstruction *Field(CLInstruction *self);
CLInstruction *ShortCircuit(CLInstruction *self);
CLInstruction *If(CLInstruction *self);
CLInstruction *While(CLInstruction *self);
CLInstruction *For(CLInstruction *self);
CLInstruction *When(CLInstruction *self);
} // namespace clops

// ------------------------------------------------------------------ lexer (cllexer.cpp)
int cllex();
// Semantic value of the last token.
union CLTokenValue {
    std::int32_t number;
    const char *text;
    CLInstruction *ins;
};
void clsetwordmode(bool on);
void clrepeattoken();
void clsetendseen(bool end);
bool clparseends();
void clsetnextline(std::int32_t n);
void clsetfilename(const char *name);
void cladddirectory(const char *name);
[[noreturn]] void clsyntaxerror(const char *message);
const char *clinputname();
int clinputline();
void clbeginprocedure(const char *name, bool isCommand);
void clendprocedure();
int clparse(); // the generated parser
// A statement of the text's outermost level is complete: it runs now and its instructions go, so
// that a script takes memory for what it keeps, not for its length.
void clstatementcomplete();
// The generated parser's own globals (lookahead, its value, the error count, the tokens a syntax
// error names), set aside while a statement that runs during the parse executes another text.
struct CLParserGlobals {
    int lookahead = 0;
    CLTokenValue value{};
    int errors = 0;
    int lastToken = 0, previousToken = 0;
    CLTokenValue lastValue{}, previousValue{};
};
CLParserGlobals clsaveparserglobals();
void clrestoreparserglobals(const CLParserGlobals &globals);
void *clparsermalloc(std::size_t size);
void clparserfree(void *memory);
