// The command language: values and variables, the interpreter entry points, the command table,
// argument parsing and the interface handed to plug-ins.
//
// Every text runs through clexecute: it is compiled whole into a program of instructions, and only
// then run. Commands are registered in the command table and receive their arguments as the
// variables "$1".."$n" of their call; they read them with clargcount/clargstring/clargint or
// clparseargs, set their result with clsetresult*, and fail with clraise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Values

// The base of every counted object of the language (texts, variables, element tables).
struct CLCounted {
    int refs = 0;
};

// An immutable counted text. The bytes are NUL-terminated; length excludes the NUL.
struct CLString : CLCounted {
    std::uint32_t block = 0;  // size of the record's block when it comes from the reuse pool, else 0
    std::size_t length = 0;
    std::size_t capacity = 0; // bytes allocated for data
    char *data = nullptr;     // right after the record in its block, or malloc'd
};

struct CLVariable;
struct CLTable;
struct CLProgram;
struct CLInstruction;

enum CLType : int { kCLInteger = 0, kCLString = 1, kCLReference = 3, kCLArray = 4 };

// Frees a counted object whose count fell to 0 (type as in CLValue).
void CLDestroyCounted(int type, CLCounted *object);

// One datum: an integer, a text, a reference to a variable or an element table. A value shares
// what it points to (by count), so a value on the operand stack stays valid however the variables
// change.
class CLValue {
  public:
    CLValue() = default;
    CLValue(const CLValue &other) : type_(other.type_), integer_(other.integer_), object_(other.object_) {
        if (object_)
            ++object_->refs;
    }
    [[gnu::always_inline]] CLValue(CLValue &&other) noexcept : type_(other.type_), integer_(other.integer_), object_(other.object_) {
        other.object_ = nullptr;
        other.type_ = kCLInteger;
    }
    CLValue &operator=(const CLValue &other) {
        if (this != &other) {
            if (other.object_)
                ++other.object_->refs;
            Release();
            type_ = other.type_;
            integer_ = other.integer_;
            object_ = other.object_;
        }
        return *this;
    }
    [[gnu::always_inline]] CLValue &operator=(CLValue &&other) noexcept {
        if (this != &other) {
            Release();
            type_ = other.type_;
            integer_ = other.integer_;
            object_ = other.object_;
            other.object_ = nullptr;
            other.type_ = kCLInteger;
        }
        return *this;
    }
    [[gnu::always_inline]] ~CLValue() { Release(); }

    static CLValue Integer(std::int32_t n) {
        CLValue v;
        v.integer_ = n;
        return v;
    }
    // A new counted copy of the text.
    static CLValue Text(const char *text);
    static CLValue Text(const char *text, std::size_t length);
    // Takes over a malloc'd NUL-terminated text.
    static CLValue AdoptText(char *text);
    static CLValue Shared(int type, CLCounted *object) {
        CLValue v;
        v.type_ = type;
        v.object_ = object;
        if (object)
            ++object->refs;
        return v;
    }
    static CLValue Reference(CLVariable *variable);
    static CLValue Array(CLTable *table);

    // Makes the value the integer n.
    [[gnu::always_inline]] void SetInteger(std::int32_t n) {
        Release();
        type_ = kCLInteger;
        integer_ = n;
    }

    int type() const { return type_; }
    std::int32_t integer() const { return integer_; }
    CLString *string() const { return static_cast<CLString *>(object_); }
    // The bytes of a text ("" for a value that is no text).
    const char *text() const { return type_ == kCLString && object_ ? string()->data : ""; }
    CLVariable *variable() const;
    CLTable *table() const;
    CLCounted *object() const { return object_; }

  private:
    [[gnu::always_inline]] void Release() {
        if (object_ && --object_->refs == 0)
            CLDestroyCounted(type_, object_);
        object_ = nullptr;
    }
    int type_ = kCLInteger;
    std::int32_t integer_ = 0;
    CLCounted *object_ = nullptr;
};

// A named datum held in a scope or in an array's element table.
struct CLVariable : CLCounted {
    int set = 0;               // non-zero once a value was stored
    int style = 0;             // on arrays: 1 when last subscripted with [..], 2 with .name
    int anonymous = 0;         // a temporary of the current local scope
    CLTable *container = nullptr; // the table that holds it; none once removed
    CLVariable *next = nullptr;   // chain of its bucket (newest first)
    CLVariable *prev = nullptr;
    std::uint32_t hash = 0;       // the name's hash for the table's index (its low 32 bits)
    int bucket = 0;               // the chain of the container that holds it
    CLVariable *indexNext = nullptr; // next in the index chain
    std::string name;
    CLValue value;

    // The array variable whose element table holds this variable; none for a scope's variable.
    CLVariable *parent() const;

    // Variables come from slabs of their own (an array makes and drops them by the thousand).
    static void *operator new(std::size_t size);
    static void operator delete(void *memory) noexcept;
};

// A scope or an array's element table: buckets of variables (a new one at the head of its
// chain), in the order the language lists them, with a side index for large tables.
struct CLTable : CLCounted {
    int bucketCount = 0;
    std::uint64_t used[2] = {0, 0}; // bit b: bucket b (below 128) may hold variables
    CLVariable *owner = nullptr; // the array variable that holds this table
    std::size_t count = 0;
    // Takes a value no table had before when the table is made or emptied for reuse, and whenever
    // a named variable is added to it or any is removed.
    std::uint64_t stamp = 0;
    CLVariable **heads = nullptr;
    CLVariable **index = nullptr; // chain heads by name hash, indexSize of them (power of two), or none
    std::size_t indexSize = 0;
};

inline CLVariable *CLValue::variable() const { return type_ == kCLReference ? static_cast<CLVariable *>(object_) : nullptr; }
inline CLTable *CLValue::table() const { return type_ == kCLArray ? static_cast<CLTable *>(object_) : nullptr; }
inline CLValue CLValue::Reference(CLVariable *variable) { return Shared(kCLReference, variable); }
inline CLValue CLValue::Array(CLTable *table) { return Shared(kCLArray, table); }
inline CLVariable *CLVariable::parent() const { return container ? container->owner : nullptr; }

// ---------------------------------------------------------------------------------------------
// Scopes and variables

inline constexpr int kCLScopeBuckets = 101;
inline constexpr int kCLArrayBuckets = 29;

CLTable *clnewtable(int bucketCount);
// Drops a hold on a table (a scope is freed with its variables when the last hold goes).
void clreleasetable(CLTable *table);
extern CLTable *clglobalscopevalue;
extern CLTable *cllocalscopevalue;
CLTable *clglobalscopemake();
// The global scope (made on first use) and the current local scope (none outside calls).
inline CLTable *clglobalscope() { return clglobalscopevalue ? clglobalscopevalue : clglobalscopemake(); }
inline CLTable *cllocalscope() { return cllocalscopevalue; }
// Makes scope the current local scope and returns the previous one.
CLTable *makelocalscope(CLTable *scope);

// Find-or-create in a table (error 10 "invalid name" without a name).
CLVariable *makevariable(CLTable *scope, const char *name);
// The variable of that name in the table, or none.
CLVariable *cllookup(CLTable *scope, const char *name);
// The variable of that name in the current local scope, else the global scope, or none.
CLVariable *clfindvariable(const char *name);
// Removes a variable from the table that holds it; it reads as unset from then on.
void clremovefromtable(CLVariable *variable);
// "a[3].x": the variable's name with its parents' subscripts.
std::string clfullname(const CLVariable *variable);
// Deep copy of a table (strings shared, arrays copied), the copies' parent being owner.
CLTable *clcopytable(const CLTable *table, CLVariable *owner);
// Array equality of two element tables (error 4 "illegal array element type").
bool clarraysequal(const CLTable *first, const CLTable *second);
// Arrays nest at most this deep: copying, comparing and freeing one recurse once per level.
inline constexpr int kCLMaxArrayDepth = 256;
// Raises error 4 "arrays nested too deep" when an array of depth levels of tables made inside the
// variable would nest deeper than kCLMaxArrayDepth.
void clchecknesting(const CLVariable *variable, int depth);
// Levels of tables in an array: 1 for one without array elements.
int clarraydepth(const CLTable *table);
// Store into a variable (strings are shared, arrays copied deeply; error 4 when an array would
// nest too deep).
void clstore(CLVariable *variable, const CLValue &value);

// Scope iteration: a snapshot of the scope's variables (the global scope for none) is taken by the
// first call; each further call gives the next, none at the end.
void clstartscope(CLTable *scope);
CLVariable *clnextvariable();

// The variable that a path ("name", "name.field...", "name[key]") finds in a table, or none.
CLVariable *clfindpath(CLTable *scope, const char *path);

// Host operations on the global scope.
std::int32_t clgetintvariable(const char *path);
const char *clgetstringvariable(const char *path);
std::int32_t clsetintvariable(const char *name, std::int32_t value);
std::int32_t clsetstringvariable(const char *name, const char *text);
// 1 when the text is one identifier: a letter or '_', then letters, digits and '_'.
int clisidentifier(const char *name);
// 1 when the text reads as one plain variable name in an assignment: an identifier naming no
// command, keyword or procedure.
int clisvariablename(const char *name);
void clsetvariable(const char *name, const CLValue &value);
// Removes the global variable a path finds; 1 when one was removed.
int clremovevariable(const char *path);
// The set flag of the variable a path finds locally, else globally; 0 when there is none.
int clisset(const char *path);

// ---------------------------------------------------------------------------------------------
// The interpreter

using CLOutputFunction = int (*)(const char *text);
// Supplies more text when the outermost input ends inside an unfinished construct: sets *text and
// returns non-zero, or returns 0 when there is none.
using CLMoreInputFunction = int (*)(const char **text);
using CLErrorHandler = void (*)(int code);

void clinit(CLOutputFunction output, CLMoreInputFunction moreInput, CLErrorHandler errorHandler);
// Hands a text to the output callback; returns its result (0 without a callback).
int cloutput(const char *text);
int cloutputf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Compiles and runs a text. 1 on success (result, when given, receives the integer left on top of
// the operand stack, else 0); 0 after a command-language error, whose parts the last-error record
// holds. A NULL text returns 1.
int clexecute(const char *text, std::int32_t *result);
// The same for a text that may hold NUL bytes: a line holding one is a syntax error ("the line holds
// a NUL byte"), never joined to the next.
int clexecute(std::string_view text, std::int32_t *result);
inline int clexecute(const std::string &text, std::int32_t *result) {
    return clexecute(std::string_view(text), result);
}
// The reason a line holding a NUL byte is refused.
inline constexpr const char *kCLNulLineText = "the line holds a NUL byte";
// Reads a file (as named, else along the search directories) as the next input.
void clincludefile(const char *name);
// Makes a text the next input, as a file of that name (none for a plain text); "\n" is appended.
void clloadtext(std::string text, const char *name);
// Non-zero while the parser is inside a procedure definition.
int clinprocedure();

// Raises a command-language error with the formatted message. Never returns.
[[noreturn]] void clraise(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Raises numbered error n with an optional detail (a printf format; none for no detail).
[[noreturn]] void clraiseerror(int number, const char *detailFormat = nullptr, ...)
    __attribute__((format(printf, 2, 3)));
// The message of number n; with a detail, "%s %s" of both (in a static buffer).
const char *clerrormessage(int number, const char *detail);
// Writes the report of the last error into buffer (at most size bytes, NUL included when it
// fits) and returns its length.
int clerrorreport(char *buffer, std::size_t size);
std::string clerrorreport();
// The parts of the last error.
const char *cllasterrormessage();
// Names the script whose procedures stand for commands (by its file name, without folders): an
// error raised inside them is reported as the error of the procedure called from outside the
// script, at the place it was called from, as a command's own error is; the script's inner lines
// and helpers are not the user's. Empty: none.
void clsetcommandscript(const char *name);
const char *cllasterrorfile();
int cllasterrorline();
const char *cllasterrorcommand(); // the command name, "syntax", or none
const char *cllasterrordetail();
// 1 when the last error has been given to the error handler already (errors ignored), so that a
// caller that sees it end the execution does not report it a second time.
int cllasterrorreported();

enum CLErrorMode : int { kCLErrorStop = 0, kCLErrorIgnore = 1 };
void clseterrormode(int mode);
int clgeterrormode();

// Help topics, at most kCLMaxHelpTopics (further additions are ignored).
inline constexpr int kCLMaxHelpTopics = 2048;
void claddhelptopic(const char *topic);
int clhelptopiccount();
const char *clhelptopic(int index);

// ---------------------------------------------------------------------------------------------
// Execution services for commands

std::int32_t clargcount();
CLValue clargvalue(int n);
const char *clargstring(int n);
std::int32_t clargint(int n);
void clsetresult(const CLValue &value);
void clsetresultint(std::int32_t n);
void clsetresultstring(const char *text);
const char *clcurrentfile();
int clcurrentline();
int clcalltrace(char *buffer, std::size_t size);
// The call trace in a static buffer of 2,048 bytes, or none when it is empty.
const char *clcalltrace();

// Call frames: a host builds a call with clcreatecallframe and claddargument, then clinvoke.
void clcreatecallframe();
void claddargument(const CLValue &value);

// Procedures.
CLProgram *clfindprocedure(const char *name);
int clremoveprocedure(const char *name);
void clstartprocedures();
const char *clnextprocedure();
// Marks every procedure defined so far as one of the program's own start-up files, called once
// those are read: `showprocs` lists the user's procedures first and these after them, marked. A
// procedure the user defines again under the same name is the user's.
void clmarkstartupprocedures();
// Whether the procedure of that name came from the start-up files (clmarkstartupprocedures).
bool clisstartupprocedure(const char *name);
// The help text of a procedure (addhelp), or none.
const char *clprocedurehelp(const char *name);
void clsetprocedurehelp(const char *name, const char *help);

// The hook through which `when` statements run (installed by the events module). It receives the
// `when` control instruction and returns the instruction after which execution continues.
using CLWhenHook = CLInstruction *(*)(CLInstruction *control);
void clsetwhenhook(CLWhenHook hook);

// A host's bound on how long a program may run (none at start): the hook is asked before every
// iteration of a loop and every call; when it answers non-zero the program fails with error 4
// "execution stopped by the host".
using CLStepHook = int (*)();
void clsetstephook(CLStepHook hook);

// Interrupting a running program. The host asks for an interrupt from a signal handler or from
// its own event handling (a key, a button): clrequestinterrupt is async-signal-safe. From then on
// the program fails with "interrupted" at its next loop iteration or call, and every wait of the
// language (a file builtin waiting on a pipe, a `sys` command) gives up, also while errors are
// ignored, until the host clears the request when the interrupted command has ended.
void clrequestinterrupt();
bool clinterruptrequested();
void clclearinterrupt();
// Readable while an interrupt is requested: a host's waits put it beside their own handles.
int clinterruptdescriptor();
// The text of the error an interrupted program fails with.
inline constexpr const char *kCLInterruptedText = "interrupted";
// Raises that error. Never returns.
[[noreturn]] void clraiseinterrupted();

// A host's service while a program runs (the windowed front end draws its windows and reads the
// keys that interrupt): called at the next loop iteration or call after clrequestservice (which
// another thread may call), and every kCLServiceMilliseconds while a builtin waits.
using CLServiceHook = void (*)();
inline constexpr int kCLServiceMilliseconds = 50;
void clsetservicehook(CLServiceHook hook);
void clrequestservice();

// Waits until the descriptor is ready for reading (or writing, when write is true) while serving
// the host and watching for an interrupt: true when it is ready, false when interrupted.
bool clwaitdescriptor(int fd, bool write);
// Lets the time pass in the same way: false when interrupted.
bool clpause(int milliseconds);

// The longest text the language makes: a longer result of an operation, or a longer line read from
// a file, is the statement's error "string longer than 16777216 bytes".
inline constexpr std::size_t kCLMaxTextLength = std::size_t{16} << 20;
[[noreturn]] void cltexttoolong();

// ---------------------------------------------------------------------------------------------
// The command table

using CLHandler = void (*)();
using CLUserHandler = void (*)(std::intptr_t userWord);

inline constexpr int kCLCommandToken = 277;

struct CLCommand {
    const char *name = nullptr; // not copied: the registrant keeps it alive
    int tokenType = kCLCommandToken;
    CLHandler handler = nullptr;
    CLUserHandler userHandler = nullptr;
    const char *help = nullptr; // not copied
    std::intptr_t userWord = 0;
};

void claddtoken(const char *name, int type, CLHandler handler, const char *help);
void claddcommand(const char *name, CLHandler handler, const char *help);
void claddusercommand(const char *name, CLUserHandler handler, const char *help, std::intptr_t userWord);
int clremovecommand(const char *name);
const CLCommand *clfindcommand(const char *name);
const char *clcommandhelp(const char *name);
void clstartcommands();
const char *clnextcommand();
const char *clcurrentcommand();
// Runs a command whose call frame and arguments are prepared.
void clruncommand(const CLCommand *command);

// Argument parsing.
enum CLArgKind : int { kCLArgInt = 0, kCLArgString = 1, kCLArgInt2 = 2, kCLArgFlag = 3, kCLArgRest = 4 };
struct CLArgSpec {
    int kind;
    void *destination; // int32_t*, const char**, none, none, std::string*
};
struct CLArgForm {
    int count;
    const CLArgSpec *specs;
};
struct CLOption {
    const char *name; // without the leading '-'
    std::int32_t *present;
    CLArgSpec value;
};
struct CLArgDescriptor {
    int formCount;
    const CLArgForm *forms;
    int optionCount;
    const CLOption *options;
};
int clparseargs(const CLArgDescriptor *descriptor, int extraCount, const char *const *extraWords);

// Calls a procedure (else a command) by name with text arguments. 1 with *result when the callee
// left a result, else 0.
int clcallprocedure(const char *name, int count, const char *const *words, CLValue *result);
// Runs the procedure, else the command, of that name in the prepared call frame; 0 when neither
// exists.
int clinvoke(const char *name);

// ---------------------------------------------------------------------------------------------
// The interface handed to plug-ins

struct CLValueRecord {
    int kind = 0; // 0 integer, 1 text
    std::int32_t integer = 0;
    const char *text = nullptr;
};

class CommandServices {
  public:
    virtual ~CommandServices() = default;
    virtual int Output(const char *text);
    virtual int Execute(const char *text);
    virtual int GetVariable(const char *name, CLValueRecord *value);
    virtual int SetVariable(const char *name, int isString, const CLValueRecord &value);
    virtual int RegisterCommand(const char *name, CLUserHandler handler, const char *help, std::intptr_t userWord);
    virtual int RemoveCommand(const char *name);
    virtual std::int32_t ArgumentCount();
    virtual std::int32_t Argument(int index, CLValueRecord *value);
    virtual void SetResult(int isString, const CLValueRecord &value);
    [[noreturn]] virtual void RaiseError(const char *message);
    virtual const char *CurrentPosition(const char **command, const char **file, int *line, const char **trace);
};

// The language's one services object.
CommandServices *clcommandservices();

// ---------------------------------------------------------------------------------------------
// For tests: the depth of the operand stack of the frame that called the running command (or of
// the running frame when no command runs), and the number of live anonymous temporaries.
int cltestoperanddepth();
int cltestanonymouscount();
