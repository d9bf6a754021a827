// Execution of command-language programs: the operand stack, call frames, the executor, the
// statement controls and the operators.
#include "platform/os/event.h"
#include "support/base/exceptions.h"
#include "support/base/fatal.h"
#include "support/base/hashtable.h"
#include "support/base/numbers.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"
#include "support/cl/clinternal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <poll.h>

CLCallFrame *clframes = nullptr;
CLStack clnostack;
CLInstruction *clcurrentins = nullptr;
int clerrormodevalue = kCLErrorStop;
int clcalldepth = 0;

namespace {

CLWhenHook whenHook = nullptr;
CLStepHook stepHook = nullptr;
CLServiceHook serviceHook = nullptr;

// What the host wants of a running program, asked at every loop iteration and call with one load:
// kInterrupt stays set until the host clears it, kService is taken by the call it causes, kStepHook
// stays while a step hook is installed.
constexpr int kInterrupt = 1, kService = 2, kStepHook = 4;
std::atomic<int> attention{0};
// Readable while an interrupt is requested. Made by clinit, after the program has guarded its
// standard input (made earlier, it could take descriptor 0); a signal handler reads only the number.
Event interruptEvent;
std::atomic<int> interruptFd{-1};

void AskStepHook() {
    if (stepHook && stepHook())
        clraiseerror(4, "execution stopped by the host");
}

void Attend() {
    if (attention.load(std::memory_order_relaxed) & kService) {
        attention.fetch_and(~kService, std::memory_order_relaxed);
        if (serviceHook)
            serviceHook();
    }
    if (attention.load(std::memory_order_relaxed) & kInterrupt)
        clraiseinterrupted();
    AskStepHook();
}

[[gnu::always_inline]] inline void Step() {
    if (attention.load(std::memory_order_relaxed)) [[unlikely]]
        Attend();
}
int liveAnonymous = 0;

const char *TypeName(const CLValue &v) {
    switch (v.type()) {
    case kCLInteger:
        return "(int)";
    case kCLString:
        return "(string)";
    case kCLArray:
        return "(array)";
    default:
        return "(...)";
    }
}

[[noreturn]] void TypeError(const CLValue *left, const char *op, const CLValue *right) {
    clraiseerror(21, "%s%s%s", left ? TypeName(*left) : "", op, right ? TypeName(*right) : "");
}

// Releases a frame's hold on its anonymous temporaries: those nothing else refers to leave their
// scope; those still referred to move to the next frame, so that its statements release them.
void SweepAnonymous(CLCallFrame *frame, CLCallFrame *heir, bool all) {
    if (frame->anonymous.empty())
        return;
    std::vector<CLVariable *> kept;
    for (CLVariable *v : frame->anonymous) {
        if (v->container && v->refs == 2)
            clremovefromtable(v);
        if (v->container && !all) {
            kept.push_back(v);
            continue;
        }
        if (v->container && heir) {
            heir->anonymous.push_back(v);
            continue;
        }
        if (--v->refs == 0)
            CLDestroyCounted(kCLReference, v);
    }
    frame->anonymous.swap(kept);
}

void DeleteFrame(CLCallFrame *f);

// A frame keeps the spare variables of at most this many arguments.
constexpr std::size_t kSpareArguments = 16;

// Keeps a variable that a frame's emptied scope let go of, when nothing else refers to it.
void KeepSpare(CLVariable *&slot, CLVariable *v) {
    if (v->refs != 0)
        return;
    if (slot)
        clfreevariable(slot);
    slot = v;
}
void KeepSpare(std::vector<CLVariable *> &spares, std::size_t i, CLVariable *v) {
    if (v->refs != 0)
        return;
    if (i >= kSpareArguments) {
        clfreevariable(v);
        return;
    }
    if (spares.size() <= i)
        spares.resize(i + 1, nullptr);
    KeepSpare(spares[i], v);
}

// Frees the spare variables of a frame.
void DropSpares(CLCallFrame *f, void (*release)(CLVariable *)) {
    for (CLVariable *v : f->spareArguments)
        if (v)
            release(v);
    f->spareArguments.clear();
    if (f->spareCount)
        release(f->spareCount);
    if (f->spareResult)
        release(f->spareResult);
    f->spareCount = f->spareResult = nullptr;
}
void DeleteDirectly(CLVariable *v) { delete v; }

// Drops a frame's scope, with the variables of an earlier call it may still hold.
void ReleaseScope(CLCallFrame *f) {
    clreleasetable(f->arguments);
    f->arguments = nullptr;
    f->linkedArguments.clear();
    f->linkedCount = f->linkedResult = nullptr;
}

// Takes a variable of an earlier call out of the frame's scope, as a spare.
void UnlinkSpare(CLVariable *&slot, CLVariable *v) {
    clunlink(v);
    KeepSpare(slot, v);
}

// Pops the newest frame; its scope goes. Gives "$" when asked and set.
bool PopFrame(bool takeResult, CLValue *result) {
    CLCallFrame *f = clframes;
    clframes = f->previous;
    bool has = false;
    if (takeResult) {
        CLVariable *r = f->result && f->result->container == f->arguments ? f->result : cllookup(f->arguments, "$");
        if (r && r->set) {
            *result = r->value;
            has = true;
        }
    }
    if (f->entered)
        makelocalscope(f->savedLocal);
    if (!f->anonymous.empty())
        SweepAnonymous(f, clframes, true);
    // A call's scope usually holds just what the call made: it stays with the frame for the next
    // call, with its variables in place when nothing else refers to them, else emptied.
    std::vector<CLVariable *> &made = f->argumentVariables;
    bool emptied = false;
    if (f->entered && f->result && f->argumentCount) {
        if (clkeepcallscope(f->arguments, made.data(), made.size(), f->argumentCount, f->result)) {
            // Nothing but the scope refers to its variables: they stay in it, for the next call.
            f->linkedArguments.swap(made);
            f->linkedCount = f->argumentCount;
            f->linkedResult = f->result;
            DeleteFrame(f);
            return has;
        }
        emptied = clemptycallscope(f->arguments, made.data(), made.size(), f->argumentCount, f->result);
        if (emptied) {
            // Its variables that nothing refers to serve the frame's next call.
            for (std::size_t i = 0; i < made.size(); ++i)
                KeepSpare(f->spareArguments, i, made[i]);
            KeepSpare(f->spareCount, f->argumentCount);
            KeepSpare(f->spareResult, f->result);
        }
    }
    // A scope that holds nothing and that nothing else holds (a `when` run's frame never fills
    // its own) stays with the frame as it is.
    if (!emptied && !(f->arguments && f->arguments->count == 0 && f->arguments->refs == 1 && !f->arguments->index))
        ReleaseScope(f);
    DeleteFrame(f);
    return has;
}

// The procedure table: items are programs, keyed by their name.
HashTable *procedures = nullptr;
std::uint64_t procedureVersion = 1; // grows with every change of the table

int ProcedureHash(int buckets, const void *keyOrItem) {
    return HashString(buckets, *static_cast<const char *const *>(keyOrItem));
}
int ProcedureStore(HashNode *node, void *item) {
    node->item = item;
    return 0;
}
void ProcedureFree(void *item) {
    auto *p = static_cast<CLProgram *>(item);
    if (p->running)
        p->deletePending = 1;
    else
        clfreeprogram(p);
}
int ProcedureCompare(const void *key, const void *item) {
    return std::strcmp(*static_cast<const char *const *>(key), static_cast<const CLProgram *>(item)->key);
}

HashTable *Procedures() {
    if (!procedures) {
        HashTableDescriptor d{kCLScopeBuckets, ProcedureHash, ProcedureStore, ProcedureFree, std::malloc, std::free};
        if (HashCreate(&procedures, &d) != 0)
            FatalError("ran out of memory");
    }
    return procedures;
}

std::vector<std::string> procedureNames;
std::size_t procedureNext = 0;

// The command or procedure that last returned without a value, and the operand stack's size just
// after it, until the statement ends: an operation that wants the value it did not give says so,
// instead of taking what lies below on the stack or finding the stack empty. Noting it costs two
// stores a call: the name is the command's or procedure's own text, copied only when the
// procedure is freed before the statement ends.
struct ValuelessCall {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t stackSize = kNone; // kNone: no call is noted
    const char *name = nullptr;    // null: the call had no name
    std::string kept;              // a freed procedure's name

    bool Active() const { return stackSize != kNone; }
    void Clear() { stackSize = kNone; }
    std::string Name() const { return name ? name : "the call"; }
} valueless;

// Cuts the operand stack of the running frame back to its one leftover at the end of a
// statement, and releases the statement's anonymous temporaries.
void EndStatement(CLCallFrame *base) {
    // Frames that a failed statement began but never called are abandoned.
    while (clframes && clframes != base)
        PopFrame(false, nullptr);
    if (!clframes)
        return;
    CLStack &s = clframes->stack;
    if (s.size() > 1) {
        s.front() = std::move(s.back());
        s.resize(1);
    }
    if (!clframes->anonymous.empty())
        SweepAnonymous(clframes, nullptr, false);
}

// Cuts the operand stack back to the statement's value at the end of a statement, in line for the
// executors' loops: the common case, the statement's value replacing the frame's one leftover, is
// done here; everything else goes to EndStatement.
inline void StatementEnd(CLCallFrame *base) {
    valueless.Clear();
    if (clframes == base && clframes && clframes->anonymous.empty()) {
        CLStack &s = clframes->stack;
        if (s.size() == 2) {
            s.front() = std::move(s.back());
            s.pop_back();
        } else if (s.size() > 2) {
            EndStatement(base);
        }
    } else {
        EndStatement(base);
    }
}

void TraceOperation(const CLInstruction *ins) {
    InfoPrintf("executing %s line  %d\n", ins->file ? ins->file : "", ins->line);
}

void TraceCall(const char *name) {
    std::string line = "calling ";
    line += name ? name : "";
    std::int32_t n = clargcount();
    CLTable *scope = cllocalscope();
    for (std::int32_t i = 1; i <= n; ++i) {
        char argName[16];
        std::snprintf(argName, sizeof argName, "$%d", static_cast<int>(i));
        CLVariable *v = cllookup(scope, argName);
        line += ' ';
        if (!v)
            continue;
        if (v->value.type() == kCLInteger)
            line += std::to_string(v->value.integer());
        else if (v->value.type() == kCLString)
            line += v->value.text();
        else
            line += "variable";
    }
    line += '\n';
    InfoPrintf("%s", line.c_str());
}

} // namespace

// ------------------------------------------------------------------ programs

void clfreeprogram(CLProgram *program) {
    if (valueless.name && valueless.name == program->key) {
        valueless.kept = program->key;
        valueless.name = valueless.kept.c_str();
    }
    clfreeinstructions(program);
    std::free(program->key);
    delete program;
}

void clfreeinstructions(CLProgram *program) {
    CLInstruction *ins = program->first;
    while (ins) {
        CLInstruction *next = ins->next;
        if (ins->text && --ins->text->refs == 0)
            CLDestroyCounted(kCLString, ins->text);
        clfreesegment(ins->segment);
        delete ins;
        ins = next;
    }
    program->first = program->last = nullptr;
}

// ------------------------------------------------------------------ operand stack

void clunderflow() {
    if (valueless.Active())
        clraise("%s gives no value", valueless.Name().c_str());
    clraiseerror(4, "operand stack underflow");
}

void CLStack::Grow() {
    std::size_t capacity = capacity_ ? capacity_ * 2 : 16;
    auto *data = static_cast<CLValue *>(std::malloc(capacity * sizeof(CLValue)));
    if (!data)
        FatalError("ran out of memory");
    for (std::size_t i = 0; i < size_; ++i) {
        new (&data[i]) CLValue(std::move(data_[i]));
        data_[i].~CLValue();
    }
    std::free(data_);
    data_ = data;
    capacity_ = capacity;
}

[[noreturn]] void clunseterror(CLVariable *variable) {
    std::string name = clfullname(variable);
    CLTable *t = variable->container;
    if (t && (t == clglobalscope() || t->owner))
        clremovefromtable(variable);
    clraiseerror(16, "\"%s\"", name.c_str());
}

CLValue cldereference(CLVariable *variable) {
    if (!variable->set)
        clunseterror(variable);
    return variable->value;
}

CLValue clpopvalue() {
    CLValue v = clpopraw();
    if (v.type() == kCLReference) {
        CLVariable *var = v.variable();
        if (!var->set)
            clunseterror(var);
        return var->value;
    }
    return v;
}

CLValue clpopstring() {
    CLValue v = clpopvalue();
    if (v.type() != kCLString)
        clraiseerror(4, "not a string on stack top");
    return v;
}

std::int32_t clpopinteger() {
    CLStack &s = clstack();
    if (!s.empty() && s.back().type() == kCLInteger) {
        std::int32_t n = s.back().integer();
        s.pop_back();
        return n;
    }
    CLValue v = clpopvalue();
    if (v.type() == kCLInteger)
        return v.integer();
    std::int32_t n = 0;
    if (v.type() == kCLString && ParseNumber(v.text(), &n))
        return n;
    clraiseerror(6);
}

CLVariable *clpopreference(CLValue &holder) {
    holder = clpopraw();
    if (holder.type() != kCLReference)
        clraiseerror(8);
    return holder.variable();
}

CLVariable *clpopsetreference(CLValue &holder) {
    CLVariable *v = clpopreference(holder);
    if (!v->set)
        clunseterror(v);
    return v;
}

CLTable *clpoparrayreference(CLValue &holder) {
    holder = clpopraw();
    CLVariable *v = holder.variable();
    if (!v || !v->set || v->value.type() != kCLArray)
        clraiseerror(4, "not an array on stack top");
    return v->value.table();
}

std::int32_t clpeekinteger() {
    CLStack &s = clstack();
    if (s.empty())
        return 0;
    const CLValue &v = s.back();
    if (v.type() == kCLInteger)
        return v.integer();
    if (CLVariable *var = v.variable())
        if (var->set && var->value.type() == kCLInteger)
            return var->value.integer();
    return 0;
}

// ------------------------------------------------------------------ executor

namespace {
// The general executor: every kind of instruction, both error modes and the trace of operations.
// base is the frame whose operand stack the segment's statements use.
bool RunGeneral(CLInstruction *ins, CLCallFrame *base) {
    if (!ins || ins->kind == kInsEndMark)
        return true;
    bool skip = false;
    for (;;) {
        clcurrentins = ins;
        if (ins->kind == kInsControl) {
            if (ins->control == clops::PushConstant) {
                // The commonest control is done here.
                CLInstruction *datum = ins->next;
                if (datum->kind == kInsInteger)
                    clstack().push_back(CLValue::Integer(datum->integer));
                else
                    clstack().push_back(CLValue::Shared(kCLString, datum->text));
                ins = datum;
            } else {
                ins = ins->control(ins);
            }
            ins = ins->next;
            if (!ins || ins->kind == kInsEndMark)
                return !skip;
            continue;
        }
        switch (ins->kind) {
        case kInsOperation:
            if (skip)
                break;
            if (traceFlags & kTraceCommandOperations)
                TraceOperation(ins);
            if (clerrormodevalue == kCLErrorIgnore) {
                CLOperation op = ins->operation;
                const char *command = clcurrentcommand();
                int code = GuardedRegion([op] { op(); });
                if (code == kCommandLanguageException && clerrormodevalue == kCLErrorIgnore &&
                    !clinterruptrequested()) {
                    // The error has been reported and the program goes on: a command that failed
                    // kept its name for that report only, so the running one is current again.
                    clsetcurrentcommand(command);
                    skip = true;
                } else if (code) {
                    ThrowException(code);
                }
            } else {
                ins->operation();
            }
            break;
        case kInsControl:
            ins = ins->control(ins);
            break;
        case kInsBoundary:
            skip = false;
            break;
        case kInsStatementEnd:
            StatementEnd(base);
            break;
        default:
            clraiseerror(4, "cannot execute command");
        }
        ins = ins->next;
        if (!ins || ins->kind == kInsEndMark)
            return !skip;
    }
}
} // namespace

void clenterexecute() {
    AskStepHook();
    if (clcalldepth >= kCLMaxCallDepth)
        clraiseerror(4, "call depth exceeded");
    ++clcalldepth;
}

void clenterdepth() {
    Step();
    if (clcalldepth >= kCLMaxCallDepth)
        clraiseerror(4, "call depth exceeded");
    ++clcalldepth;
}

void clleavedepth() { --clcalldepth; }

namespace {
// Frames are reused: a call makes and drops one.
struct FramePool {
    std::vector<CLCallFrame *> frames;
    ~FramePool() {
        // The variable and table pools may be gone already.
        for (CLCallFrame *f : frames) {
            DropSpares(f, DeleteDirectly);
            for (CLVariable *v : f->linkedArguments)
                delete v;
            delete f->linkedCount;
            delete f->linkedResult;
            clfreeemptyscope(f->arguments);
            delete f;
        }
    }
} framePool;

// A frame's scope, when it was kept, stays with it for the next use.
void DeleteFrame(CLCallFrame *f) {
    if (framePool.frames.size() >= 512) {
        DropSpares(f, clfreevariable);
        ReleaseScope(f);
        delete f;
        return;
    }
    f->name = nullptr;
    f->named = false;
    f->entered = false;
    f->file = nullptr;
    f->line = 0;
    f->savedLocal = nullptr;
    f->stack.clear();
    f->count = 0;
    f->anonymous.clear();
    f->result = nullptr;
    f->argumentCount = nullptr;
    f->argumentVariables.clear();
    f->previous = nullptr;
    framePool.frames.push_back(f);
}
} // namespace

void clcreateframe() {
    CLCallFrame *f;
    if (!framePool.frames.empty()) {
        f = framePool.frames.back();
        framePool.frames.pop_back();
    } else {
        f = new CLCallFrame;
    }
    if (!f->arguments)
        f->arguments = clnewtable(kCLScopeBuckets);
    f->previous = clframes;
    clframes = f;
}

void clcreatecallframe() { clcreateframe(); }

void claddargument(const CLValue &value) {
    if (!clframes)
        clraiseerror(4, "addargument with no callframe");
    CLValue v = value;
    if (v.type() == kCLReference)
        v = cldereference(v.variable());
    CLCallFrame *f = clframes;
    std::size_t index = static_cast<std::size_t>(f->count++);
    // Arguments are added in order: "$n" is new, or the earlier call's still in the scope.
    CLVariable *variable;
    if (index < f->linkedArguments.size()) {
        variable = f->linkedArguments[index];
    } else {
        if (f->linkedCount) {
            // More arguments than the earlier call had: its "$#" and "$" come after them again.
            UnlinkSpare(f->spareCount, f->linkedCount);
            UnlinkSpare(f->spareResult, f->linkedResult);
            f->linkedCount = f->linkedResult = nullptr;
        }
        if (index < f->spareArguments.size() && f->spareArguments[index]) {
            variable = f->spareArguments[index];
            f->spareArguments[index] = nullptr;
            clrelink(f->arguments, variable);
        } else {
            char name[16];
            std::size_t length = clargumentname(name, f->count);
            variable = clmakenew(f->arguments, name, length);
        }
    }
    f->argumentVariables.push_back(variable);
    clstore(variable, v);
}

void clpushcall(const char *name) {
    CLCallFrame *f = clframes;
    if (!f)
        clraiseerror(4, "pushcall with no callframe");
    if (name) {
        f->name = name;
        f->named = true;
    }
    if (clcurrentins) {
        f->file = clcurrentins->file;
        f->line = clcurrentins->line;
    }
    // A fresh argument scope holds only "$1".."$n" so far; the earlier call's further arguments go.
    for (std::size_t i = static_cast<std::size_t>(f->count); i < f->linkedArguments.size(); ++i) {
        CLVariable *v = f->linkedArguments[i];
        clunlink(v);
        KeepSpare(f->spareArguments, i, v);
    }
    f->linkedArguments.clear();
    CLVariable *count = f->linkedCount;
    if (count) {
        f->linkedCount = nullptr;
    } else if ((count = f->spareCount)) {
        f->spareCount = nullptr;
        clrelink(f->arguments, count);
    } else {
        count = clmakenew(f->arguments, "$#", 2);
    }
    count->value = CLValue::Integer(f->count);
    count->set = 1;
    f->argumentCount = count;
    if (CLVariable *result = f->linkedResult) {
        f->linkedResult = nullptr;
        f->result = result;
    } else if ((result = f->spareResult)) {
        f->spareResult = nullptr;
        clrelink(f->arguments, result);
        f->result = result;
    } else {
        f->result = clmakenew(f->arguments, "$", 1);
    }
    f->savedLocal = makelocalscope(f->arguments);
    f->entered = true;
}

void clpopcall(bool takeResult) {
    if (!clframes)
        return;
    CLValue result;
    const char *procedure = clframes->named ? clframes->name : nullptr;
    if (!PopFrame(takeResult, &result)) {
        if (takeResult) {
            valueless.stackSize = clframes ? clframes->stack.size() : 0;
            valueless.name = procedure ? procedure : clcurrentcommand();
        }
        return;
    }
    valueless.Clear();
    if (result.type() == kCLArray)
        clanonymous(result);
    clpush(std::move(result));
}

void clfreeframes(CLCallFrame *stopAt) {
    while (clframes && clframes != stopAt)
        PopFrame(false, nullptr);
}

void clrunprocedure(CLProgram *program) {
    clenterdepth();
    CLCallFrame *frame = clframes;
    try {
        clpushcall(program->key);
    } catch (const ExceptionUnwind &) {
        clleavedepth();
        throw;
    }
    if (traceFlags & kTraceCommandCalls)
        TraceCall(program->key);
    ++program->running;
    try {
        clrun(program->first);
    } catch (const ExceptionUnwind &) {
        --program->running;
        clfreeframes(frame->previous);
        clleavedepth();
        if (program->deletePending && !program->running)
            clfreeprogram(program);
        throw;
    }
    --program->running;
    clpopcall(true);
    clleavedepth();
    if (program->deletePending && !program->running)
        clfreeprogram(program);
}

int cltestoperanddepth() {
    CLCallFrame *f = clframes;
    if (f && f->previous)
        f = f->previous;
    return f ? static_cast<int>(f->stack.size()) : 0;
}

int cltestanonymouscount() { return liveAnonymous; }

void clcountanonymous(int delta) { liveAnonymous += delta; }

std::string clcalltracetext(const CLCallFrame *from) {
    std::string text;
    for (const CLCallFrame *f = from; f; f = f->previous) {
        if (!f->named || !f->file)
            continue;
        text += f->name;
        text += '-';
        text += f->file;
        text += '(' + std::to_string(f->line) + ")\n";
    }
    return text;
}

int clcalltrace(char *buffer, std::size_t size) { return clcopytext(clcalltracetext(), buffer, size); }

const char *clcalltrace() {
    static char buffer[2048];
    return clcalltrace(buffer, sizeof buffer) > 0 ? buffer : nullptr;
}

void clresetexecution() {
    clframes = nullptr;
    clcurrentins = nullptr;
}

// ------------------------------------------------------------------ services for commands

std::int32_t clargcount() {
    CLVariable *v = clfindvariable("$#");
    return v && v->set && v->value.type() == kCLInteger ? v->value.integer() : 0;
}

namespace {
// "$n" found by name, in the local scope, else the global one.
[[gnu::noinline]] CLVariable *ArgumentByName(int n) {
    char name[16];
    std::size_t length = clargumentname(name, n);
    CLVariable *v = cllookupn(cllocalscope(), name, length);
    if (!v)
        v = cllookupn(clglobalscope(), name, length);
    if (!v || !v->set)
        clraiseerror(5);
    return v;
}

inline CLVariable *Argument(int n) {
    if (n == 0)
        n = 1;
    // The frame whose arguments are the current local scope knows its "$n" directly.
    CLTable *local = cllocalscope();
    int steps = 0;
    for (CLCallFrame *f = clframes; f && local && steps < 3; f = f->previous, ++steps) {
        if (f->arguments != local)
            continue;
        if (n > 0 && static_cast<std::size_t>(n) <= f->argumentVariables.size()) {
            CLVariable *v = f->argumentVariables[static_cast<std::size_t>(n) - 1];
            if (v->container == local && v->set)
                return v;
        }
        break;
    }
    return ArgumentByName(n);
}
} // namespace

CLValue clargvalue(int n) { return Argument(n)->value; }

const char *clargstring(int n) {
    CLVariable *v = Argument(n);
    if (v->value.type() == kCLInteger)
        v->value = CLValue::Text(std::to_string(v->value.integer()).c_str());
    return v->value.text();
}

std::int32_t clargint(int n) {
    CLVariable *v = Argument(n);
    if (v->value.type() == kCLInteger)
        return v->value.integer();
    std::int32_t value = 0;
    if (v->value.type() != kCLString || !ParseNumber(v->value.text(), &value))
        clraiseerror(6);
    v->value = CLValue::Integer(value);
    return value;
}

void clsetresult(const CLValue &value) { clsetvariable("$", value); }
void clsetresultint(std::int32_t n) { clsetvariable("$", CLValue::Integer(n)); }
void clsetresultstring(const char *text) { clsetvariable("$", CLValue::Text(text)); }

const char *clcurrentfile() { return clcurrentins ? clcurrentins->file : nullptr; }
int clcurrentline() { return clcurrentins ? clcurrentins->line : 0; }

void clsetwhenhook(CLWhenHook hook) { whenHook = hook; }
void clsetstephook(CLStepHook hook) {
    stepHook = hook;
    if (hook)
        attention.fetch_or(kStepHook, std::memory_order_relaxed);
    else
        attention.fetch_and(~kStepHook, std::memory_order_relaxed);
}

// ------------------------------------------------------------------ interrupts and service

void clmakeinterruptevent() {
    if (interruptEvent.IsValid())
        return;
    interruptEvent = Event(EventReset::kManual);
    interruptFd.store(interruptEvent.IsValid() ? interruptEvent.Handle().fd : -1);
}

void clrequestinterrupt() {
    const int saved = errno;
    attention.fetch_or(kInterrupt, std::memory_order_relaxed);
    if (int fd = interruptFd.load(); fd >= 0)
        AddOneToEvent(fd);
    errno = saved;
}

bool clinterruptrequested() { return (attention.load(std::memory_order_relaxed) & kInterrupt) != 0; }

void clclearinterrupt() {
    attention.fetch_and(~kInterrupt, std::memory_order_relaxed);
    if (interruptEvent.IsValid())
        interruptEvent.Reset();
}

int clinterruptdescriptor() { return interruptFd.load(); }

void clraiseinterrupted() { clraise("%s", kCLInterruptedText); }

void clsetservicehook(CLServiceHook hook) { serviceHook = hook; }

void clrequestservice() { attention.fetch_or(kService, std::memory_order_relaxed); }

bool clwaitdescriptor(int fd, bool write) {
    for (;;) {
        if (clinterruptrequested())
            return false;
        pollfd fds[2] = {{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0},
                         {clinterruptdescriptor(), POLLIN, 0}};
        int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, serviceHook ? kCLServiceMilliseconds : -1);
        if (ready < 0 && errno != EINTR)
            return true; // the read or write that follows reports the failure
        if (ready > 0 && fds[0].revents)
            return !clinterruptrequested();
        if (ready == 0 && serviceHook)
            serviceHook();
    }
}

bool clpause(int milliseconds) {
    pollfd fd{clinterruptdescriptor(), POLLIN, 0};
    if (!clinterruptrequested() && fd.fd >= 0)
        ::poll(&fd, 1, milliseconds);
    if (serviceHook)
        serviceHook();
    return !clinterruptrequested();
}

void cltexttoolong() { clraise("string longer than %zu bytes", kCLMaxTextLength); }

void clseterrormode(int mode) { clerrormodevalue = mode == kCLErrorIgnore ? kCLErrorIgnore : kCLErrorStop; }
int clgeterrormode() { return clerrormodevalue; }

// ------------------------------------------------------------------ procedures

CLProgram *clfindprocedure(const char *name) {
    if (!procedures || !name)
        return nullptr;
    void *item = nullptr;
    HashLookup(procedures, &name, &item, ProcedureCompare);
    return static_cast<CLProgram *>(item);
}

int clremoveprocedure(const char *name) {
    if (!clfindprocedure(name))
        return 0;
    ++procedureVersion;
    HashDelete(procedures, &name, ProcedureCompare);
    return 1;
}

CLProgram *cldefineprocedure(const char *name) {
    if (clfindvariable(name))
        clraiseerror(13, "%s", name);
    clremoveprocedure(name);
    auto *p = new CLProgram;
    p->key = strdup(name);
    p->named = true;
    return p;
}

void clenterprocedure(CLProgram *program) {
    ++procedureVersion;
    if (HashInsert(Procedures(), program, nullptr) != 0)
        FatalError("ran out of memory");
}

void clremoveprocedureentry(CLProgram *program) {
    if (clfindprocedure(program->key) == program)
        clremoveprocedure(program->key);
}

namespace {
void CollectProcedure(void *item, void *) { procedureNames.push_back(static_cast<CLProgram *>(item)->key); }
} // namespace

void clstartprocedures() {
    procedureNames.clear();
    procedureNext = 0;
    if (procedures)
        HashWalk(procedures, CollectProcedure, nullptr);
}

const char *clnextprocedure() {
    static std::string current;
    if (procedureNext >= procedureNames.size()) {
        procedureNames.clear();
        procedureNext = 0;
        return nullptr;
    }
    current = procedureNames[procedureNext++];
    return current.c_str();
}

namespace {
void MarkStartupProcedure(void *item, void *) { static_cast<CLProgram *>(item)->startup = true; }
} // namespace

void clmarkstartupprocedures() {
    if (procedures)
        HashWalk(procedures, MarkStartupProcedure, nullptr);
}

bool clisstartupprocedure(const char *name) {
    CLProgram *p = clfindprocedure(name);
    return p && p->startup;
}

const char *clprocedurehelp(const char *name) {
    CLProgram *p = clfindprocedure(name);
    return p && p->hasHelp ? p->help.c_str() : nullptr;
}

void clsetprocedurehelp(const char *name, const char *help) {
    if (CLProgram *p = clfindprocedure(name)) {
        p->help = help ? help : "";
        p->hasHelp = true;
    }
}

// ------------------------------------------------------------------ operations

namespace clops {

namespace {

enum BinaryOp { kAdd, kSub, kMul, kDiv, kRem, kEq, kNe, kGt, kLt, kGe, kLe, kAnd, kOr, kXor, kShl, kShr };

const char *const kBinaryText[] = {" + ", " - ", " * ", " / ", " % ", " == ", " != ", " > ",
                                   " < ", " >= ", " <= ", " & ", " | ", " ^ ", " << ", " >> "};

[[gnu::always_inline]] inline std::int32_t IntegerOperation(BinaryOp op, std::int32_t a, std::int32_t b) {
    auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    switch (op) {
    case kAdd:
        return static_cast<std::int32_t>(ua + ub);
    case kSub:
        return static_cast<std::int32_t>(ua - ub);
    case kMul:
        return static_cast<std::int32_t>(ua * ub);
    case kDiv:
        if (b == 0)
            clraiseerror(7);
        if (b == -1)
            return static_cast<std::int32_t>(0u - ua);
        return a / b;
    case kRem:
        if (b == 0)
            clraiseerror(7);
        if (b == -1)
            return 0;
        return a % b;
    case kEq:
        return a == b;
    case kNe:
        return a != b;
    case kGt:
        return a > b;
    case kLt:
        return a < b;
    case kGe:
        return a >= b;
    case kLe:
        return a <= b;
    case kAnd:
        return a & b;
    case kOr:
        return a | b;
    case kXor:
        return a ^ b;
    case kShl:
        return static_cast<std::int32_t>(ua << (b & 31));
    case kShr:
        return a >> (b & 31);
    }
    return 0;
}

CLValue Matched(const char *text, const char *pattern);

// The first (or last) n characters of a text: all when n exceeds its length, none when n < 1.
// The held length is used, so a slice of a long text costs only the slice.
CLValue Slice(const CLValue &text, std::int32_t n, bool first) {
    std::size_t length = text.string()->length;
    std::size_t count = n < 1 ? 0 : static_cast<std::size_t>(n) < length ? static_cast<std::size_t>(n) : length;
    return CLValue::Text(first ? text.text() : text.text() + (length - count), count);
}

// A string operation; false when the pair is not accepted.
// The text of two pieces.
CLValue Joined(std::string_view first, std::string_view second) {
    if (first.size() + second.size() > kCLMaxTextLength) [[unlikely]]
        cltexttoolong();
    char *bytes;
    CLValue v = clnewtext(first.size() + second.size(), &bytes);
    std::memcpy(bytes, first.data(), first.size());
    std::memcpy(bytes + first.size(), second.data(), second.size());
    return v;
}

// Where y occurs first in x, or npos (never when y is empty): the first byte of y looked for with
// memchr, the rest compared where it is found.
inline std::size_t FindText(std::string_view x, std::string_view y) {
    if (y.empty() || y.size() > x.size())
        return std::string_view::npos;
    const char *start = x.data();
    const char *last = start + (x.size() - y.size()); // the last place y can start
    const char *p = start;
    while (p <= last) {
        p = static_cast<const char *>(std::memchr(p, y[0], static_cast<std::size_t>(last - p) + 1));
        if (!p)
            return std::string_view::npos;
        if (std::memcmp(p + 1, y.data() + 1, y.size() - 1) == 0)
            return static_cast<std::size_t>(p - start);
        ++p;
    }
    return std::string_view::npos;
}

// A comparison (kEq to kLe) of two texts, byte by byte.
inline std::int32_t TextComparison(BinaryOp op, const char *a, const char *b) {
    int c = std::strcmp(a, b);
    switch (op) {
    case kEq:
        return c == 0;
    case kNe:
        return c != 0;
    case kGt:
        return c > 0;
    case kLt:
        return c < 0;
    case kGe:
        return c >= 0;
    default:
        return c <= 0;
    }
}

// A string operation; false when the pair is not accepted.
bool StringOperation(BinaryOp op, const CLValue &left, const CLValue &right, CLValue *result) {
    const char *a = left.text();
    const char *b = right.text();
    std::string_view x(a, left.string()->length), y(b, right.string()->length);
    // Where the right occurs first in the left (never when the right is empty).
    auto find = [&x, &y] { return FindText(x, y); };
    switch (op) {
    case kAdd:
        *result = Joined(x, y);
        return true;
    case kSub: {
        std::size_t at = find();
        *result = at == std::string_view::npos ? left : Joined(x.substr(0, at), x.substr(at + y.size()));
        return true;
    }
    case kDiv: {
        std::size_t at = find();
        *result = at == std::string_view::npos ? left : CLValue::Text(a, at);
        return true;
    }
    case kRem: {
        std::size_t at = find();
        *result = at == std::string_view::npos ? left : CLValue::Text(a + at + y.size(), x.size() - at - y.size());
        return true;
    }
    case kMul:
        *result = Matched(a, b);
        return true;
    case kEq:
    case kNe:
    case kGt:
    case kLt:
    case kGe:
    case kLe:
        *result = CLValue::Integer(TextComparison(op, a, b));
        return true;
    case kAnd:
        *result = CLValue::AdoptText(StringMask(a, b));
        return true;
    case kOr:
        *result = CLValue::AdoptText(StringOverlay(a, b));
        return true;
    default:
        return false;
    }
}

// The value of `left op right`, or a type error.
CLValue Apply(BinaryOp op, const CLValue &left, const CLValue &right, const char *text) {
    if (left.type() == kCLInteger && right.type() == kCLInteger)
        return CLValue::Integer(IntegerOperation(op, left.integer(), right.integer()));
    CLValue result;
    if (left.type() == kCLString && right.type() == kCLString && StringOperation(op, left, right, &result))
        return result;
    if (left.type() == kCLString && right.type() == kCLInteger && (op == kShl || op == kShr))
        return Slice(left, right.integer(), op == kShl);
    if (left.type() == kCLArray && right.type() == kCLArray && (op == kEq || op == kNe)) {
        bool equal = clarraysequal(left.table(), right.table());
        return CLValue::Integer(op == kEq ? equal : !equal);
    }
    TypeError(&left, text, &right);
}

// The value a stack entry stands for, without copying: none when it is an unset variable.
inline const CLValue *Resolve(const CLValue &v) {
    if (v.type() != kCLReference)
        return &v;
    CLVariable *var = v.variable();
    return var->set ? &var->value : nullptr;
}

// A binary operation on the two values on top of the stack, done where they stand, when both are
// set and the operation cannot fail for them (an integer division by zero raises the same error
// either way); false when the general path must do it.
bool BinaryInPlace(CLStack &s, BinaryOp op) {
    std::size_t n = s.size();
    if (n < 2)
        return false;
    const CLValue *r = Resolve(s[n - 1]), *l = Resolve(s[n - 2]);
    if (!r || !l)
        return false;
    if (r->type() == kCLInteger && l->type() == kCLInteger) {
        std::int32_t value = IntegerOperation(op, l->integer(), r->integer());
        s.pop_back();
        s.back().SetInteger(value);
        return true;
    }
    if (l->type() != kCLString)
        return false;
    if (r->type() == kCLString && op >= kEq && op <= kLe) {
        std::int32_t value = TextComparison(op, l->text(), r->text());
        s.pop_back();
        s.back().SetInteger(value);
        return true;
    }
    CLValue result;
    if (r->type() == kCLString && op != kMul && StringOperation(op, *l, *r, &result)) {
    } else if (r->type() == kCLInteger && (op == kShl || op == kShr)) {
        result = Slice(*l, r->integer(), op == kShl);
    } else {
        return false;
    }
    s.pop_back();
    s.back() = std::move(result);
    return true;
}

void Binary(BinaryOp op) {
    CLStack &s = clstack();
    if (BinaryInPlace(s, op))
        return;
    CLValue right = clpopvalue();
    CLValue left = clpopvalue();
    clpush(Apply(op, left, right, kBinaryText[op]));
}

} // namespace

void Nop() {}
void Add() { Binary(kAdd); }
void Subtract() { Binary(kSub); }
void Multiply() { Binary(kMul); }
void Divide() { Binary(kDiv); }
void Remainder() { Binary(kRem); }
void Equal() { Binary(kEq); }
void NotEqual() { Binary(kNe); }
void Greater() { Binary(kGt); }
void Less() { Binary(kLt); }
void GreaterEqual() { Binary(kGe); }
void LessEqual() { Binary(kLe); }
void BitAnd() { Binary(kAnd); }
void BitOr() { Binary(kOr); }
void BitXor() { Binary(kXor); }
void ShiftLeft() { Binary(kShl); }
void ShiftRight() { Binary(kShr); }

namespace {
void Logical(bool isAnd) {
    CLValue right = clpopvalue();
    CLValue left = clpopvalue();
    if (left.type() != kCLInteger || right.type() != kCLInteger)
        TypeError(&left, isAnd ? " && " : " || ", &right);
    bool value = isAnd ? (left.integer() != 0 && right.integer() != 0) : (left.integer() != 0 || right.integer() != 0);
    clpush(CLValue::Integer(value));
}
} // namespace

void LogicalAnd() { Logical(true); }
void LogicalOr() { Logical(false); }

CLInstruction *ShortCircuit(CLInstruction *self) {
    bool isAnd = self->aux->operation == LogicalAnd;
    CLValue left = clpopvalue();
    if (left.type() != kCLInteger)
        clraiseerror(21, "%s%s(...)", TypeName(left), isAnd ? " && " : " || ");
    std::int32_t n = left.integer();
    clpush(std::move(left));
    if (isAnd ? n == 0 : n != 0)
        return self->aux;
    clrun(self->next);
    return self->link;
}

namespace {
void Unary(const char *text) {
    CLValue v = clpopvalue();
    if (v.type() == kCLInteger) {
        std::int32_t n = v.integer();
        switch (text[0]) {
        case '-':
            n = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(n));
            break;
        case '!':
            n = !n;
            break;
        case '~':
            n = ~n;
            break;
        default:
            break;
        }
        clpush(CLValue::Integer(n));
        return;
    }
    if (v.type() == kCLString && text[0] == '!') {
        clpush(CLValue::AdoptText(StringLower(v.text())));
        return;
    }
    if (v.type() == kCLString && text[0] == '~') {
        clpush(CLValue::AdoptText(StringSwapCase(v.text())));
        return;
    }
    TypeError(nullptr, text, &v);
}

void Increment(int delta, bool prefix) {
    {
        CLStack &s = clstack();
        CLVariable *v = s.empty() ? nullptr : s.back().variable();
        if (v && v->set && v->value.type() == kCLInteger) {
            std::int32_t old = v->value.integer();
            auto now = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) + static_cast<std::uint32_t>(delta));
            v->value = CLValue::Integer(now);
            s.back() = CLValue::Integer(prefix ? now : old);
            return;
        }
    }
    CLValue holder;
    CLVariable *v = clpopsetreference(holder);
    if (v->value.type() != kCLInteger) {
        const char *text = delta > 0 ? "++" : "--";
        if (prefix)
            TypeError(nullptr, text, &v->value);
        TypeError(&v->value, text, nullptr);
    }
    std::int32_t old = v->value.integer();
    auto now = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) + static_cast<std::uint32_t>(delta));
    v->value = CLValue::Integer(now);
    clpush(CLValue::Integer(prefix ? now : old));
}
} // namespace

void Negate() { Unary("-"); }
void Plus() { Unary("+"); }
void Not() { Unary("!"); }
void Complement() { Unary("~"); }
void PreIncrement() { Increment(1, true); }
void PreDecrement() { Increment(-1, true); }
void PostIncrement() { Increment(1, false); }
void PostDecrement() { Increment(-1, false); }

namespace {
// Outermost array ancestor of a variable (the variable itself when it has no parent).
CLVariable *Outermost(CLVariable *v) {
    while (CLVariable *p = v->parent())
        v = p;
    return v;
}
} // namespace

void Assign() {
    // A call that gave no value left the target on top: nothing is assigned.
    if (clstack().size() == valueless.stackSize)
        clraise("%s gives no value", valueless.Name().c_str());
    CLValue right = clpopraw();
    CLValue targetHolder;
    // The target is below the value; look at it before dereferencing the value.
    CLStack &s = clstack();
    if (s.empty())
        clunderflow();
    CLVariable *target = s.back().variable();
    if (CLVariable *source = right.variable()) {
        if (target && source->set && target->set && source->value.type() == kCLArray &&
            target->value.type() == kCLArray && source->value.table() != target->value.table() &&
            Outermost(source) == Outermost(target))
            clraiseerror(23);
        right = cldereference(source);
    }
    target = clpopreference(targetHolder);
    if (CLTable *t = right.table()) {
        // An array must not be stored into one of its own elements.
        for (CLVariable *p = target->parent(); p; p = p->parent())
            if (p->value.table() == t)
                clraiseerror(23);
    }
    if (target->set && target->value.type() != right.type() &&
        (target->value.type() == kCLArray || right.type() == kCLArray))
        TypeError(&target->value, " = ", &right);
    clstore(target, right);
    clpush(target->value);
}

namespace {
// Appends a text to one that only its variable holds (and that is not the same text), in place.
void AppendInPlace(CLString *held, const CLString *right) {
    std::size_t need = held->length + right->length + 1;
    if (need > held->capacity) {
        if (need - 1 > kCLMaxTextLength)
            cltexttoolong();
        std::size_t room = held->capacity * 2 > need ? held->capacity * 2 : need;
        clgrowstring(held, room > kCLMaxTextLength + 1 ? kCLMaxTextLength + 1 : room);
    }
    std::memcpy(held->data + held->length, right->data, right->length + 1);
    held->length += right->length;
}

// x op= y on the target where it stands: an integer target with an integer value, or a text
// appended to a text that only its variable holds. False when the general path must do it.
[[gnu::always_inline]] inline bool CompoundInPlace(CLVariable *target, const CLValue *r, std::int32_t code) {
    if (!r || !target || !target->set)
        return false;
    if (r->type() == kCLInteger && target->value.type() == kCLInteger) {
        BinaryOp op;
        switch (code) {
        case '+': op = kAdd; break;
        case '-': op = kSub; break;
        case '*': op = kMul; break;
        case '/': op = kDiv; break;
        case '%': op = kRem; break;
        case 283: op = kAnd; break;
        case 281: op = kOr; break;
        case 282: op = kXor; break;
        case 291: op = kShl; break;
        case 290: op = kShr; break;
        default: return false;
        }
        target->value.SetInteger(IntegerOperation(op, target->value.integer(), r->integer()));
        return true;
    }
    if (code == '+' && r->type() == kCLString && target->value.type() == kCLString &&
        target->value.string()->refs == 1 && target->value.string() != r->string()) {
        AppendInPlace(target->value.string(), r->string());
        return true;
    }
    return false;
}
} // namespace

void CompoundAssign() {
    {
        // Done on the target where it stands when it can be.
        CLStack &s = clstack();
        std::size_t n = s.size();
        if (n >= 3 && s[n - 1].type() == kCLInteger) {
            CLVariable *target = s[n - 3].variable();
            if (CompoundInPlace(target, Resolve(s[n - 2]), s[n - 1].integer())) {
                CLValue value = target->value; // the stack's reference may hold the target last
                s.pop_back();
                s.pop_back();
                s.back() = std::move(value);
                return;
            }
        }
    }
    std::int32_t code = clpopinteger();
    CLValue right = clpopvalue();
    CLValue holder;
    CLVariable *target = clpopsetreference(holder);
    BinaryOp op;
    const char *text;
    switch (code) {
    case '+': op = kAdd; text = " += "; break;
    case '-': op = kSub; text = " -= "; break;
    case '*': op = kMul; text = " *= "; break;
    case '/': op = kDiv; text = " /= "; break;
    case '%': op = kRem; text = " %= "; break;
    case 283: op = kAnd; text = " &= "; break;
    case 281: op = kOr; text = " |= "; break;
    case 282: op = kXor; text = " ^= "; break;
    case 291: op = kShl; text = " <<= "; break;
    case 290: op = kShr; text = " >>= "; break;
    default:
        clraiseerror(4, "not a valid operator");
    }
    CLValue &left = target->value;
    if (left.type() == kCLInteger && right.type() == kCLInteger) {
        left = CLValue::Integer(IntegerOperation(op, left.integer(), right.integer()));
    } else if (left.type() == kCLString && right.type() == kCLString && op != kXor && op != kShl && op != kShr) {
        CLString *held = left.string();
        if (op == kAdd && held->refs == 1) {
            AppendInPlace(held, right.string());
        } else {
            CLValue result;
            StringOperation(op, left, right, &result);
            left = std::move(result);
        }
    } else if (left.type() == kCLString && right.type() == kCLInteger && (op == kShl || op == kShr)) {
        left = Slice(left, right.integer(), op == kShl);
    } else {
        TypeError(&left, text, &right);
    }
    clpush(target->value);
}

namespace {
// Element lookup of subscript and field: the element of key (length bytes) in the array variable.
void Element(CLVariable *array, const char *key, std::size_t length, int style) {
    array->style = style;
    if (!length)
        clraiseerror(20, "empty string");
    CLTable *elements = nullptr;
    if (array->set && array->value.type() == kCLArray) {
        elements = array->value.table();
    } else if (!array->set && array->value.type() == kCLInteger) {
        clchecknesting(array, 1);
        elements = clnewtable(kCLArrayBuckets);
        elements->owner = array;
        array->value = CLValue::Array(elements);
        clreleasetable(elements);
        array->set = 1;
    } else {
        clraiseerror(18, "\"%s\"", array->name.c_str());
    }
    clpush(CLValue::Reference(clfindormake(elements, key, length)));
}

// The key text of a subscript value: an integer in decimal (into buffer, at least 12 bytes), a
// text as it is. False for another type.
inline bool KeyText(const CLValue &key, char *buffer, const char **text, std::size_t *length) {
    if (key.type() == kCLInteger) {
        *text = buffer;
        *length = clintegertext(buffer, key.integer());
        return true;
    }
    if (key.type() == kCLString) {
        *text = key.text();
        *length = key.string()->length;
        return true;
    }
    return false;
}
} // namespace

void Subscript() {
    CLValue key = clpopvalue();
    char buffer[16];
    const char *text;
    std::size_t length;
    if (!KeyText(key, buffer, &text, &length)) {
        if (key.type() == kCLArray) {
            CLVariable *owner = key.table()->owner;
            clraiseerror(19, "\"%s\"", owner ? clfullname(owner).c_str() : "");
        }
        clraiseerror(4, "subscript is of unknown type");
    }
    CLValue holder;
    CLVariable *array = clpopreference(holder);
    Element(array, text, length, 1);
}

CLInstruction *Field(CLInstruction *self) {
    CLInstruction *datum = self->next;
    CLValue holder;
    CLVariable *array = clpopreference(holder);
    Element(array, datum->text ? datum->text->data : "", datum->text ? datum->text->length : 0, 2);
    return datum;
}

void DeclareEmptyArray() {
    CLStack &s = clstack();
    if (s.empty())
        clraiseerror(4, "operand stack underflow");
    CLVariable *v = s.back().variable();
    if (!v)
        clraiseerror(8);
    if (v->set || v->value.type() != kCLInteger)
        clraiseerror(4, "duplicate empty local array: \"%s\"", v->name.c_str());
    clchecknesting(v, 1);
    CLTable *t = clnewtable(kCLArrayBuckets);
    t->owner = v;
    v->value = CLValue::Array(t);
    clreleasetable(t);
    v->set = 1;
}

void InitialiseDeclared() {
    CLValue holder;
    CLVariable *v = clpopreference(holder);
    if (v->value.type() == kCLInteger)
        clstore(v, CLValue::Integer(0));
    clpush(v->value);
}

void ArrayStart() {
    CLTable *t = clnewtable(kCLArrayBuckets);
    CLVariable *v = clanonymous(CLValue::Array(t));
    clreleasetable(t);
    v->style = 1;
    clpush(CLValue::Reference(v));
}

void ArrayElement() {
    std::int32_t kind = clpopinteger();
    CLValue value = clpopvalue();
    std::string key;
    if (kind == 2) {
        CLValue k = clpopvalue();
        if (k.type() == kCLInteger)
            key = std::to_string(k.integer());
        else if (k.type() == kCLString)
            key = k.text();
        else
            clraiseerror(4, "does not evaluate to string or int");
        if (key.empty())
            clraiseerror(20, "empty string");
    }
    CLValue holder;
    CLTable *t = clpoparrayreference(holder);
    if (kind != 2)
        key = std::to_string(t->count);
    if (!cllookup(t, key.c_str())) {
        if (CLTable *inner = value.table()) {
            for (CLVariable *p = holder.variable(); p; p = p->parent())
                if (p->value.table() == inner)
                    clraiseerror(23);
        }
        clstore(makevariable(t, key.c_str()), value);
    }
    clpush(std::move(holder));
}

void PushArgument() {
    CLStack &s = clstack();
    std::int32_t n;
    if (!s.empty() && s.back().type() == kCLInteger) {
        n = s.back().integer();
        s.pop_back();
    } else {
        n = clpopinteger();
    }
    s.push_back(Argument(n)->value);
}

void PushArgumentCount() {
    CLVariable *v = clfindvariable("$#");
    if (!v)
        clraiseerror(5);
    clpush(cldereference(v));
}

void AddAllArguments() {
    std::int32_t n = 0;
    // The arguments of the running call, in the scope that was current when the frame was made.
    CLVariable *count = cllookup(cllocalscope(), "$#");
    if (count && count->set && count->value.type() == kCLInteger)
        n = count->value.integer();
    for (std::int32_t i = 1; i <= n; ++i)
        claddargument(clargvalue(i));
}

void AddArgument() {
    if (!clframes)
        clraiseerror(4, "addargument with no callframe");
    claddargument(clpopvalue());
}

void CreateFrame() { clcreateframe(); }

void CallProcedure() {
    CLValue name = clpopstring();
    // The instruction remembers the procedure it found while the procedure table is unchanged.
    CLInstruction *self = clcurrentins;
    CLProgram *p;
    if (self && self->cacheProcedure && self->cacheSerial == procedureVersion) {
        p = self->cacheProcedure;
    } else {
        p = clfindprocedure(name.text());
        if (self) {
            self->cacheProcedure = p;
            self->cacheSerial = procedureVersion;
        }
    }
    if (!p)
        clraiseerror(4, "could not find procedure %s", name.text());
    clrunprocedure(p);
}

void CallCommand() {
    CLValue name = clpopstring();
    const CLCommand *c = clfindcommand(name.text());
    if (!c || c->tokenType != kCLCommandToken)
        clraiseerror(4, "could not find command %s", name.text());
    clruncommand(c);
}

void Label() {
    const CLCommand *c = clfindcommand(":");
    if (!c)
        clraiseerror(15, "label not supported");
    CLValue name = clpopvalue();
    clcreateframe();
    claddargument(name);
    clruncommand(c);
}

CLInstruction *PushConstant(CLInstruction *self) {
    CLInstruction *datum = self->next;
    if (datum->kind == kInsInteger)
        clpush(CLValue::Integer(datum->integer));
    else
        clpush(CLValue::Shared(kCLString, datum->text));
    return datum;
}

// The "$" of the call whose scope is the current local scope, while that scope holds it.
CLVariable *CallResult() {
    CLTable *local = cllocalscope();
    int steps = 0;
    for (CLCallFrame *f = clframes; f && local && steps < 3; f = f->previous, ++steps) {
        if (f->arguments != local)
            continue;
        if (f->result && f->result->container == local)
            return f->result;
        break;
    }
    return nullptr;
}

CLInstruction *VariableReference(CLInstruction *self) {
    CLInstruction *datum = self->next;
    if (!datum || datum->kind != kInsString)
        clraiseerror(4, "makevariable - not a string type");
    CLVariable *v = nullptr;
    if (self->cacheVariable && self->cacheEpoch == clscopeepoch) {
        clpush(CLValue::Reference(self->cacheVariable));
        return datum;
    }
    CLTable *local = cllocalscope();
    CLTable *global = clglobalscope();
    if (self->cacheVariable && self->cacheSerial == (local ? local->stamp : 0) &&
        self->cacheGlobalStamp == global->stamp) {
        // Other scopes changed, or calls came and went: these two hold the same names.
        v = self->cacheVariable;
        self->cacheEpoch = clscopeepoch;
    } else if (datum->text->length == 1 && datum->text->data[0] == '$') {
        // "$" of the running call: the scope holds one, made by the call.
        v = CallResult();
    }
    if (!v) {
        const char *name = datum->text->data;
        v = cllookup(local, name);
        if (!v) {
            v = cllookup(global, name);
            if (!v)
                v = makevariable(global, name);
        }
        self->cacheSerial = local ? local->stamp : 0;
        self->cacheGlobalStamp = global->stamp;
        self->cacheEpoch = clscopeepoch;
        self->cacheVariable = v;
    }
    clpush(CLValue::Reference(v));
    return datum;
}

CLInstruction *LocalDeclaration(CLInstruction *self) {
    CLInstruction *datum = self->next;
    CLTable *local = cllocalscope();
    if (!local)
        local = clglobalscope();
    clpush(CLValue::Reference(makevariable(local, datum->text->data)));
    return datum;
}

namespace {
// A condition run while errors are ignored: one whose expression failed counts as false, and what
// it left on the stack is dropped.
[[gnu::noinline]] bool RunConditionIgnoringErrors(CLInstruction *condition) {
    std::size_t depth = clstack().size();
    if (!clrun(condition)) {
        CLStack &s = clstack();
        if (s.size() > depth)
            s.resize(depth);
        return false;
    }
    return clpopinteger() != 0;
}

// Runs a condition of if, while or for. Only with errors ignored can an operation fail without
// raising; a condition during which errors came to be ignored and that failed is false too, and its
// leftovers go with the statement.
[[gnu::always_inline]] inline bool RunCondition(CLInstruction *condition) {
    if (clerrormodevalue != kCLErrorIgnore) [[likely]]
        return clrun(condition) && clpopinteger() != 0;
    return RunConditionIgnoringErrors(condition);
}
} // namespace

namespace {
void RunIf(CLInstruction *condition, CLInstruction *then, CLInstruction *otherwise);
void RunWhile(CLInstruction *condition, CLInstruction *body);
void RunFor(CLInstruction *init, CLInstruction *condition, CLInstruction *step, CLInstruction *body);
} // namespace

CLInstruction *If(CLInstruction *self) {
    // The four links follow the control.
    CLInstruction *links[4];
    CLInstruction *ins = self;
    for (CLInstruction *&link : links) {
        ins = ins->next;
        if (!ins || ins->kind != kInsLink)
            clillegallocation();
        link = ins->link;
    }
    RunIf(links[0], links[1], links[2]);
    return links[3];
}

CLInstruction *While(CLInstruction *self) {
    RunWhile(clslot(self, 1), clslot(self, 2));
    return clslot(self, 3);
}

CLInstruction *For(CLInstruction *self) {
    RunFor(clslot(self, 1), clslot(self, 2), clslot(self, 3), clslot(self, 4));
    return clslot(self, 5);
}

CLInstruction *When(CLInstruction *self) {
    if (!whenHook)
        clraiseerror(4, "when not supported");
    return whenHook(self);
}

namespace {
CLValue Matched(const char *text, const char *pattern) {
    int length = 0;
    const char *start = clregexmatch(pattern, text, &length);
    if (!start || length <= 0)
        return CLValue::Text("");
    return CLValue::Text(start, static_cast<std::size_t>(length));
}
} // namespace

} // namespace clops

// ------------------------------------------------------------------ compiled segments
//
// A segment that runs again is translated into an array of steps: the instructions in the order the
// general executor meets them (a control's data and inner segments are skipped as it skips them),
// with the usual groups fused into one step: a variable and a constant or another variable with a
// binary operator, a variable with an increment, a constant with the operation that takes it. Each
// step makes current the instruction that the general executor would have made current last, and
// fuses only instructions of one file and line, so error reports and call traces read the same.
// A fused step whose fast case does not apply does what its instructions do, one by one. The steps
// run only in the stop error mode without the trace of operations: when a step may have changed
// either, the rest of the segment goes to the general executor.

namespace clops {
namespace {

enum StepCode : std::uint8_t {
    kStepCurrent,          // only makes its instruction current
    kStepConstInt,         // push the integer n
    kStepConstString,      // push the string datum of x[0]
    kStepVariable,         // variable reference x[0]
    kStepBinary,           // binary operator op
    kStepVariableConstant, // x[0] op n
    kStepVariableVariable, // x[0] op x[1]
    kStepVariableString,   // x[0] op the string datum x[1] (x[2] its push)
    kStepVariableCompound, // x[0] op= a constant (x[1] its push; op 1: the string datum x[3], else m)
                           // with the operator code n (x[2] its push)
    kStepConstantBinary,   // the value on top op n
    kStepIncrement,        // x[0]++ and the like: n the change, op 1 for prefix
    kStepCompound,         // compound assignment of operator code n
    kStepAssign,
    kStepSubscript,
    kStepElement,          // x[0][x[1]]
    kStepCreateFrame,
    kStepAddArgument,
    kStepArgument,         // push argument n
    kStepArgumentConstant, // argument n op the constant m (x: its push, its operator)
    kStepCallProcedure,    // call the procedure named by the datum x[0]
    kStepCallCommand,      // run the command named by the datum x[0]
    kStepResult,           // variable reference x[0] of "$"
    kStepOperation,        // any other operation
    kStepControl,          // any other control; x[0] the instruction it is expected to give
    kStepIf,               // x: condition, then, else
    kStepWhile,            // x: condition, body
    kStepFor,              // x: init, condition, step, body
    kStepShortCircuit,     // op 1 for &&; skip: the index after its operator
    kStepStatementEnd,
    kStepGeneral,          // the general executor runs the rest from ins
};

struct Action {
    StepCode code = kStepCurrent;
    std::uint8_t op = 0;
    std::int32_t n = 0;
    std::int32_t m = 0;              // a second constant
    CLInstruction *ins = nullptr;    // made current
    CLInstruction *x[4] = {};
    CLInstruction *resume = nullptr; // where the general executor goes on after this step
    std::size_t skip = 0;
};

} // namespace
} // namespace clops

struct CLSegment {
    std::vector<clops::Action> steps;
};

void clfreesegment(CLSegment *segment) { delete segment; }

namespace clops {
namespace {

bool IsOperation(const CLInstruction *ins, CLOperation operation) {
    return ins && ins->kind == kInsOperation && ins->operation == operation;
}
bool IsControl(const CLInstruction *ins, CLControl control) {
    return ins && ins->kind == kInsControl && ins->control == control;
}
// A constant whose datum is an integer (or a string) follows.
bool IsConstant(const CLInstruction *ins, int datumKind) {
    return IsControl(ins, PushConstant) && ins->next && ins->next->kind == datumKind &&
           (datumKind != kInsString || ins->next->text);
}
bool IsVariable(const CLInstruction *ins) {
    return IsControl(ins, VariableReference) && ins->next && ins->next->kind == kInsString && ins->next->text;
}
bool SameLine(const CLInstruction *a, const CLInstruction *b) { return a->file == b->file && a->line == b->line; }
bool SameLine(const CLInstruction *a, const CLInstruction *b, const CLInstruction *c) {
    return SameLine(a, b) && SameLine(a, c);
}

// The binary operator of an operation, or -1.
int BinaryOf(const CLInstruction *ins) {
    if (!ins || ins->kind != kInsOperation)
        return -1;
    static const CLOperation operations[] = {Add,  Subtract, Multiply, Divide,       Remainder, Equal,
                                             NotEqual, Greater, Less,   GreaterEqual, LessEqual, BitAnd,
                                             BitOr, BitXor,  ShiftLeft, ShiftRight};
    for (int i = 0; i < 16; ++i)
        if (ins->operation == operations[i])
            return i;
    return -1;
}

// The targets of the n link slots that follow a control; false when one is missing.
bool Links(CLInstruction *control, int n, CLInstruction **targets) {
    CLInstruction *ins = control;
    for (int i = 0; i < n; ++i) {
        ins = ins->next;
        if (!ins || ins->kind != kInsLink)
            return false;
        targets[i] = ins->link;
    }
    return true;
}

bool MoreFollows(const CLInstruction *ins) { return ins->next && ins->next->kind != kInsEndMark; }

CLSegment *Translate(CLInstruction *first) {
    auto *segment = new CLSegment;
    std::vector<Action> &steps = segment->steps;
    CLInstruction *ins = first;
    while (ins && ins->kind != kInsEndMark) {
        Action step;
        step.ins = ins;
        CLInstruction *after = ins->next; // the next instruction the general executor meets
        switch (ins->kind) {
        case kInsControl:
            if (IsVariable(ins)) {
                CLInstruction *d = ins->next->next;
                int op = -1;
                step.code = kStepVariable;
                step.x[0] = ins;
                after = d;
                if (IsConstant(d, kInsInteger) && (op = BinaryOf(d->next->next)) >= 0 &&
                    SameLine(ins, d, d->next->next)) {
                    step.code = kStepVariableConstant;
                    step.op = static_cast<std::uint8_t>(op);
                    step.n = d->next->integer;
                    step.ins = d->next->next;
                    after = step.ins->next;
                } else if (IsConstant(d, kInsString) && (op = BinaryOf(d->next->next)) >= 0 && op != kMul &&
                           SameLine(ins, d, d->next->next)) {
                    step.code = kStepVariableString;
                    step.op = static_cast<std::uint8_t>(op);
                    step.x[1] = d->next;
                    step.x[2] = d;
                    step.ins = d->next->next;
                    after = step.ins->next;
                } else if ((IsConstant(d, kInsInteger) || IsConstant(d, kInsString)) &&
                           IsConstant(d->next->next, kInsInteger) &&
                           IsOperation(d->next->next->next->next, CompoundAssign) &&
                           SameLine(ins, d, d->next->next) && SameLine(ins, d->next->next->next->next)) {
                    CLInstruction *code = d->next->next;
                    step.code = kStepVariableCompound;
                    step.x[1] = d;
                    step.x[2] = code;
                    step.x[3] = d->next;
                    step.op = d->next->kind == kInsString;
                    step.m = d->next->integer;
                    step.n = code->next->integer;
                    step.ins = code->next->next;
                    after = step.ins->next;
                } else if (IsVariable(d) && IsOperation(d->next->next, Subscript) && SameLine(ins, d, d->next->next)) {
                    step.code = kStepElement;
                    step.x[1] = d;
                    step.ins = d->next->next;
                    after = step.ins->next;
                } else if (IsVariable(d) && (op = BinaryOf(d->next->next)) >= 0 && SameLine(ins, d, d->next->next)) {
                    step.code = kStepVariableVariable;
                    step.op = static_cast<std::uint8_t>(op);
                    step.x[1] = d;
                    step.ins = d->next->next;
                    after = step.ins->next;
                } else if (ins->next->text->length == 1 && ins->next->text->data[0] == '$' &&
                           !(d && d->kind == kInsOperation && SameLine(ins, d) &&
                             (d->operation == PostIncrement || d->operation == PreIncrement ||
                              d->operation == PostDecrement || d->operation == PreDecrement))) {
                    step.code = kStepResult;
                } else if (d && d->kind == kInsOperation && SameLine(ins, d) &&
                           (d->operation == PostIncrement || d->operation == PreIncrement ||
                            d->operation == PostDecrement || d->operation == PreDecrement)) {
                    step.code = kStepIncrement;
                    step.n = d->operation == PostIncrement || d->operation == PreIncrement ? 1 : -1;
                    step.op = d->operation == PreIncrement || d->operation == PreDecrement;
                    step.ins = d;
                    after = d->next;
                }
            } else if (IsConstant(ins, kInsInteger)) {
                CLInstruction *d = ins->next->next;
                step.code = kStepConstInt;
                step.n = ins->next->integer;
                after = d;
                int op = -1;
                if (IsOperation(d, CompoundAssign) && SameLine(ins, d)) {
                    step.code = kStepCompound;
                    step.ins = d;
                    after = d->next;
                } else if ((op = BinaryOf(d)) >= 0 && SameLine(ins, d)) {
                    step.code = kStepConstantBinary;
                    step.op = static_cast<std::uint8_t>(op);
                    step.ins = d;
                    after = d->next;
                } else if (IsOperation(d, PushArgument) && SameLine(ins, d)) {
                    step.code = kStepArgument;
                    step.ins = d;
                    after = d->next;
                    CLInstruction *e = d->next;
                    int op = -1;
                    if (IsConstant(e, kInsInteger) && (op = BinaryOf(e->next->next)) >= 0 &&
                        SameLine(ins, e, e->next->next)) {
                        step.code = kStepArgumentConstant;
                        step.x[0] = d;
                        step.x[1] = e->next->next;
                        step.op = static_cast<std::uint8_t>(op);
                        step.ins = e->next->next;
                        step.m = e->next->integer;
                        after = step.ins->next;
                    }
                }
            } else if (IsConstant(ins, kInsString)) {
                CLInstruction *d = ins->next->next;
                step.code = kStepConstString;
                step.x[0] = ins->next;
                after = d;
                if (IsOperation(d, CallProcedure) && SameLine(ins, d)) {
                    step.code = kStepCallProcedure;
                    step.ins = d;
                    after = d->next;
                } else if (IsOperation(d, CallCommand) && SameLine(ins, d)) {
                    step.code = kStepCallCommand;
                    step.ins = d;
                    after = d->next;
                }
            } else if (ins->control == If && Links(ins, 4, step.x) && step.x[3]) {
                step.code = kStepIf;
                after = step.x[3]->next;
            } else if (ins->control == While && Links(ins, 3, step.x) && step.x[2]) {
                step.code = kStepWhile;
                after = step.x[2]->next;
            } else if (CLInstruction *links[5]; ins->control == For && Links(ins, 5, links) && links[4]) {
                step.code = kStepFor;
                for (int i = 0; i < 4; ++i)
                    step.x[i] = links[i];
                after = links[4]->next;
            } else if (ins->control == ShortCircuit && ins->link && ins->aux && ins->link->next == ins->aux &&
                       ins->aux->kind == kInsOperation) {
                step.code = kStepShortCircuit;
                step.op = ins->aux->operation == LogicalAnd;
                steps.push_back(step);
                // The operator follows as a step of its own, which the test may skip.
                Action op;
                op.code = kStepOperation;
                op.ins = ins->aux;
                op.resume = ins->aux->next;
                steps.push_back(op);
                steps[steps.size() - 2].skip = steps.size();
                steps[steps.size() - 2].resume = nullptr; // never resumed from: it calls nothing
                ins = ins->aux->next;
                continue;
            } else if ((ins->control == Field || ins->control == LocalDeclaration) && ins->next) {
                step.code = kStepControl;
                step.x[0] = ins->next;
                after = ins->next->next;
            } else if (CLInstruction *links[4]; ins->control == When && Links(ins, 4, links) && links[3]) {
                step.code = kStepControl;
                step.x[0] = links[3];
                after = links[3]->next;
            } else {
                step.code = kStepGeneral;
            }
            break;
        case kInsOperation: {
            int op = BinaryOf(ins);
            if (op >= 0) {
                step.code = kStepBinary;
                step.op = static_cast<std::uint8_t>(op);
            } else if (ins->operation == Nop) {
                step.code = kStepCurrent;
            } else if (ins->operation == Assign) {
                step.code = kStepAssign;
            } else if (ins->operation == Subscript) {
                step.code = kStepSubscript;
            } else if (ins->operation == CreateFrame) {
                step.code = kStepCreateFrame;
            } else if (ins->operation == AddArgument) {
                step.code = kStepAddArgument;
            } else {
                step.code = kStepOperation;
            }
            break;
        }
        case kInsBoundary:
            step.code = kStepCurrent;
            break;
        case kInsStatementEnd:
            step.code = kStepStatementEnd;
            break;
        default:
            step.code = kStepGeneral;
            break;
        }
        if (step.code == kStepCurrent && MoreFollows(ins)) {
            // The next instruction is made current at once: nothing can see this one.
            ins = after;
            continue;
        }
        step.resume = after;
        steps.push_back(step);
        if (step.code == kStepGeneral)
            break;
        ins = after;
    }
    return segment;
}

// Whether the steps must hand over to the general executor: errors are ignored, or operations traced.
inline bool Diverted() { return clerrormodevalue != kCLErrorStop || (traceFlags & kTraceCommandOperations); }

// The rest of a segment after a step, on the general executor.
bool Resume(const Action &step, CLCallFrame *base) { return RunGeneral(step.resume, base); }

// The variable a reference instruction finds while its lookup holds, else none: the scope epoch
// is unchanged, or else the local and the global scope hold the names they held.
inline CLVariable *Cached(CLInstruction *reference) {
    CLVariable *v = reference->cacheVariable;
    if (!v)
        return nullptr;
    if (reference->cacheEpoch == clscopeepoch)
        return v;
    const CLTable *local = cllocalscopevalue;
    if (reference->cacheSerial == (local ? local->stamp : 0) && clglobalscopevalue &&
        reference->cacheGlobalStamp == clglobalscopevalue->stamp) {
        reference->cacheEpoch = clscopeepoch;
        return v;
    }
    return nullptr;
}

// A fused step done instruction by instruction.
void VariableThen(const Action &step) {
    clcurrentins = step.x[0];
    VariableReference(step.x[0]);
}
void ConstantThenOperation(const Action &step) {
    clstack().PushInteger(step.n);
    clcurrentins = step.ins;
    step.ins->operation();
}

// A condition of the form variable op constant, without going through the operand stack; false
// when it does not apply.
[[gnu::always_inline]] inline bool QuickCondition(const CLInstruction *condition, bool *value) {
    const CLSegment *segment = condition->segment;
    if (!segment || segment->steps.size() != 1)
        return false;
    const Action &step = segment->steps[0];
    if (step.code == kStepVariableConstant) {
        CLVariable *v = Cached(step.x[0]);
        if (!v || !v->set || v->value.type() != kCLInteger)
            return false;
        clcurrentins = step.ins;
        *value = IntegerOperation(static_cast<BinaryOp>(step.op), v->value.integer(), step.n) != 0;
        return true;
    }
    if (step.code == kStepVariableString && step.op >= kEq && step.op <= kLe) {
        CLVariable *v = Cached(step.x[0]);
        if (!v || !v->set || v->value.type() != kCLString)
            return false;
        clcurrentins = step.ins;
        *value = TextComparison(static_cast<BinaryOp>(step.op), v->value.text(), step.x[1]->text->data) != 0;
        return true;
    }
    if (step.code == kStepArgumentConstant) {
        clcurrentins = step.x[0];
        const CLValue &argument = Argument(step.n)->value;
        if (argument.type() != kCLInteger)
            return false; // the step itself looks at it again
        clcurrentins = step.ins;
        *value = IntegerOperation(static_cast<BinaryOp>(step.op), argument.integer(), step.m) != 0;
        return true;
    }
    return false;
}

[[gnu::noinline]] bool RunSteps(const CLSegment *segment);

// clrun for the segments of the statement controls: a translated one goes straight to its steps.
[[gnu::always_inline]] inline bool RunSegment(CLInstruction *first) {
    if (first && first->segment && !Diverted())
        return RunSteps(first->segment);
    return clrun(first);
}

// The integer a condition left on top of the stack, popped.
[[gnu::always_inline]] inline std::int32_t PopCondition() {
    CLStack &s = clstack();
    if (!s.empty() && s.back().type() == kCLInteger) {
        std::int32_t n = s.back().integer();
        s.pop_back();
        return n;
    }
    return clpopinteger();
}

[[gnu::always_inline]] inline bool Condition(CLInstruction *condition) {
    bool value;
    if (!Diverted()) {
        if (QuickCondition(condition, &value))
            return value;
        // Errors stop the program here, as in RunCondition's usual case.
        if (condition->segment)
            return RunSteps(condition->segment) && PopCondition() != 0;
    }
    return RunCondition(condition);
}

void RunIf(CLInstruction *condition, CLInstruction *then, CLInstruction *otherwise) {
    if (Condition(condition))
        RunSegment(then);
    else if (otherwise)
        RunSegment(otherwise);
}

void RunWhile(CLInstruction *condition, CLInstruction *body) {
    for (;;) {
        ::Step();
        if (!Condition(condition))
            break;
        RunSegment(body);
    }
}

// The step of a for loop that is one increment of an integer variable, done in place: the
// statement's value replaces the frame's one leftover as the end of the statement would do. False
// when it does not apply.
inline bool QuickIncrement(const CLInstruction *first, CLCallFrame *base) {
    const CLSegment *segment = first ? first->segment : nullptr;
    if (!segment || segment->steps.size() != 1 || Diverted())
        return false;
    const Action &step = segment->steps[0];
    if (step.code != kStepIncrement)
        return false;
    CLVariable *v = Cached(step.x[0]);
    if (!v || !v->set || v->value.type() != kCLInteger || clframes != base || !base || !base->anonymous.empty() ||
        base->stack.size() != 1)
        return false;
    clcurrentins = step.ins;
    std::int32_t old = v->value.integer();
    auto now = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) + static_cast<std::uint32_t>(step.n));
    v->value.SetInteger(now);
    base->stack.front().SetInteger(step.op ? now : old);
    return true;
}

void RunFor(CLInstruction *init, CLInstruction *condition, CLInstruction *step, CLInstruction *body) {
    CLCallFrame *base = clframes;
    clrun(init);
    EndStatement(base);
    for (;;) {
        ::Step();
        if (!Condition(condition))
            break;
        RunSegment(body);
        if (QuickIncrement(step, base))
            continue;
        RunSegment(step);
        StatementEnd(base);
    }
}

// x op= constant (kStepVariableCompound): kept out of the step loop, whose registers it would take.
[[gnu::noinline]] void VariableCompound(const Action &step) {
    if (CLVariable *v = Cached(step.x[0])) {
        CLValue constant = step.op ? CLValue::Shared(kCLString, step.x[3]->text) : CLValue::Integer(step.m);
        if (CompoundInPlace(v, &constant, step.n)) {
            clstack().push_back(CLValue(v->value));
            return;
        }
    }
    VariableThen(step);
    clcurrentins = step.x[1];
    if (step.op)
        clstack().push_back(CLValue::Shared(kCLString, step.x[3]->text));
    else
        clstack().PushInteger(step.m);
    clcurrentins = step.x[2];
    clstack().PushInteger(step.n);
    clcurrentins = step.ins;
    step.ins->operation();
}

// variable op text constant (kStepVariableString): kept out of the step loop, as the above.
[[gnu::noinline]] void VariableString(const Action &step) {
    CLVariable *v = Cached(step.x[0]);
    if (v && v->set && v->value.type() == kCLString) {
        CLString *constant = step.x[1]->text;
        const CLValue &left = v->value;
        if (step.op >= kEq && step.op <= kLe) {
            clstack().PushInteger(TextComparison(static_cast<BinaryOp>(step.op), left.text(), constant->data));
            return;
        }
        CLValue result;
        if (StringOperation(static_cast<BinaryOp>(step.op), left, CLValue::Shared(kCLString, constant), &result)) {
            clstack().push_back(std::move(result));
            return;
        }
    }
    VariableThen(step);
    clcurrentins = step.x[2];
    clstack().push_back(CLValue::Shared(kCLString, step.x[1]->text));
    clcurrentins = step.ins;
    step.ins->operation();
}

[[gnu::noinline]] bool RunSteps(const CLSegment *segment) {
    CLCallFrame *base = clframes;
    const Action *steps = segment->steps.data();
    std::size_t count = segment->steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Action &step = steps[i];
        clcurrentins = step.ins;
        switch (step.code) {
        case kStepCurrent:
            break;
        case kStepConstInt:
            clstack().PushInteger(step.n);
            break;
        case kStepConstString:
            clstack().push_back(CLValue::Shared(kCLString, step.x[0]->text));
            break;
        case kStepVariable:
            if (CLVariable *v = Cached(step.x[0]))
                clstack().push_back(CLValue::Reference(v));
            else
                VariableReference(step.x[0]);
            break;
        case kStepBinary: {
            CLStack &s = clstack();
            std::size_t n = s.size();
            if (n >= 2 && s[n - 1].type() == kCLInteger && s[n - 2].type() == kCLInteger) {
                std::int32_t value =
                    IntegerOperation(static_cast<BinaryOp>(step.op), s[n - 2].integer(), s[n - 1].integer());
                s.pop_back();
                s.back().SetInteger(value);
                break;
            }
            if (step.op >= kEq && step.op <= kLe && n >= 2) {
                // A comparison of two texts where they stand.
                const CLValue *r = Resolve(s[n - 1]), *l = Resolve(s[n - 2]);
                if (r && l && r->type() == kCLString && l->type() == kCLString) {
                    std::int32_t value = TextComparison(static_cast<BinaryOp>(step.op), l->text(), r->text());
                    s.pop_back();
                    s.back().SetInteger(value);
                    break;
                }
            }
            if ((step.op == kShl || step.op == kShr) && n >= 2 && s[n - 1].type() == kCLInteger) {
                // A slice of a text where it stands.
                const CLValue *l = Resolve(s[n - 2]);
                if (l && l->type() == kCLString) {
                    CLValue result = Slice(*l, s[n - 1].integer(), step.op == kShl);
                    s.pop_back();
                    s.back() = std::move(result);
                    break;
                }
            }
            if (!BinaryInPlace(s, static_cast<BinaryOp>(step.op)))
                step.ins->operation();
            break;
        }
        case kStepArgumentConstant: {
            std::int32_t constant = step.m;
            clcurrentins = step.x[0];
            const CLValue &argument = Argument(step.n)->value;
            clcurrentins = step.ins;
            if (argument.type() == kCLInteger) {
                clstack().PushInteger(IntegerOperation(static_cast<BinaryOp>(step.op), argument.integer(), constant));
                break;
            }
            clstack().push_back(argument);
            clstack().PushInteger(constant);
            step.ins->operation();
            break;
        }
        case kStepConstantBinary: {
            CLStack &s = clstack();
            if (!s.empty()) {
                const CLValue *l = Resolve(s.back());
                if (l && l->type() == kCLInteger) {
                    s.back().SetInteger(IntegerOperation(static_cast<BinaryOp>(step.op), l->integer(), step.n));
                    break;
                }
            }
            s.PushInteger(step.n);
            step.ins->operation();
            break;
        }
        case kStepVariableConstant: {
            CLVariable *v = Cached(step.x[0]);
            if (v && v->set && v->value.type() == kCLInteger) {
                std::int32_t value = IntegerOperation(static_cast<BinaryOp>(step.op), v->value.integer(), step.n);
                clstack().PushInteger(value);
                break;
            }
            VariableThen(step);
            ConstantThenOperation(step);
            break;
        }
        case kStepVariableCompound:
            VariableCompound(step);
            break;
        case kStepVariableString:
            VariableString(step);
            break;
        case kStepVariableVariable: {
            CLVariable *l = Cached(step.x[0]), *r = Cached(step.x[1]);
            if (l && r && l->set && r->set && l->value.type() == kCLInteger && r->value.type() == kCLInteger) {
                std::int32_t value =
                    IntegerOperation(static_cast<BinaryOp>(step.op), l->value.integer(), r->value.integer());
                clstack().PushInteger(value);
                break;
            }
            VariableThen(step);
            clcurrentins = step.x[1];
            VariableReference(step.x[1]);
            clcurrentins = step.ins;
            step.ins->operation();
            break;
        }
        case kStepIncrement: {
            CLVariable *v = Cached(step.x[0]);
            if (v && v->set && v->value.type() == kCLInteger) {
                std::int32_t old = v->value.integer();
                auto now = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) + static_cast<std::uint32_t>(step.n));
                v->value.SetInteger(now);
                clstack().PushInteger(step.op ? now : old);
                break;
            }
            VariableThen(step);
            clcurrentins = step.ins;
            step.ins->operation();
            break;
        }
        case kStepCompound: {
            CLStack &s = clstack();
            std::size_t n = s.size();
            if (n >= 2) {
                CLVariable *target = s[n - 2].variable();
                if (CompoundInPlace(target, Resolve(s[n - 1]), step.n)) {
                    CLValue value = target->value; // the stack's reference may hold the target last
                    s.pop_back();
                    s.back() = std::move(value);
                    break;
                }
            }
            s.PushInteger(step.n);
            step.ins->operation();
            break;
        }
        case kStepAssign: {
            CLStack &s = clstack();
            std::size_t n = s.size();
            if (n >= 2) {
                const CLValue *r = Resolve(s[n - 1]);
                CLVariable *target = s[n - 2].variable();
                if (r && target && target->value.type() != kCLArray) {
                    // An integer or a text into a variable that holds no array: a plain store.
                    if (r->type() == kCLInteger) {
                        std::int32_t value = r->integer();
                        target->value.SetInteger(value);
                        target->set = 1;
                        s.pop_back();
                        s.back().SetInteger(value);
                        break;
                    }
                    if (r->type() == kCLString) {
                        CLValue value = *r;
                        target->value = std::move(value);
                        target->set = 1;
                        s.pop_back();
                        s.back() = target->value;
                        break;
                    }
                }
            }
            Assign();
            break;
        }
        case kStepSubscript: {
            CLStack &s = clstack();
            std::size_t n = s.size();
            if (n >= 2) {
                const CLValue *k = Resolve(s[n - 1]);
                CLVariable *array = s[n - 2].variable();
                if (k && array && (k->type() == kCLInteger || k->type() == kCLString)) {
                    CLValue key = *k;
                    CLValue holder = std::move(s[n - 2]);
                    s.pop_back();
                    s.pop_back();
                    char buffer[16];
                    const char *text;
                    std::size_t length;
                    KeyText(key, buffer, &text, &length);
                    Element(array, text, length, 1);
                    break;
                }
            }
            Subscript();
            break;
        }
        case kStepArgument:
            clstack().push_back(Argument(step.n)->value);
            break;
        case kStepElement: {
            CLVariable *array = Cached(step.x[0]), *key = Cached(step.x[1]);
            if (array && key && key->set && (key->value.type() == kCLInteger || key->value.type() == kCLString)) {
                CLValue value = key->value;
                char buffer[16];
                const char *text;
                std::size_t length;
                KeyText(value, buffer, &text, &length);
                Element(array, text, length, 1);
                break;
            }
            VariableThen(step);
            clcurrentins = step.x[1];
            VariableReference(step.x[1]);
            clcurrentins = step.ins;
            Subscript();
            break;
        }
        case kStepCreateFrame:
            clcreateframe();
            break;
        case kStepAddArgument:
            AddArgument();
            break;
        case kStepCallProcedure: {
            CLInstruction *self = step.ins;
            CLProgram *p;
            if (self->cacheProcedure && self->cacheSerial == procedureVersion) {
                p = self->cacheProcedure;
            } else {
                p = clfindprocedure(step.x[0]->text->data);
                self->cacheProcedure = p;
                self->cacheSerial = procedureVersion;
            }
            if (!p)
                clraiseerror(4, "could not find procedure %s", step.x[0]->text->data);
            clrunprocedure(p);
            if (Diverted())
                return Resume(step, base);
            break;
        }
        case kStepCallCommand: {
            CLInstruction *self = step.ins;
            const CLCommand *c;
            if (self->cacheCommand && self->cacheSerial == clcommandversion) {
                c = self->cacheCommand;
            } else {
                c = clfindcommand(step.x[0]->text->data);
                if (!c || c->tokenType != kCLCommandToken)
                    clraiseerror(4, "could not find command %s", step.x[0]->text->data);
                self->cacheCommand = c;
                self->cacheSerial = clcommandversion;
            }
            clruncommand(c);
            if (Diverted())
                return Resume(step, base);
            break;
        }
        case kStepResult:
            if (CLVariable *v = CallResult())
                clstack().push_back(CLValue::Reference(v));
            else
                VariableReference(step.x[0]);
            break;
        case kStepOperation:
            step.ins->operation();
            if (Diverted())
                return Resume(step, base);
            break;
        case kStepControl: {
            CLInstruction *next = step.ins->control(step.ins);
            if (next != step.x[0])
                return RunGeneral(next ? next->next : nullptr, base);
            if (Diverted())
                return Resume(step, base);
            break;
        }
        case kStepIf:
            RunIf(step.x[0], step.x[1], step.x[2]);
            if (Diverted())
                return Resume(step, base);
            break;
        case kStepWhile:
            RunWhile(step.x[0], step.x[1]);
            if (Diverted())
                return Resume(step, base);
            break;
        case kStepFor:
            RunFor(step.x[0], step.x[1], step.x[2], step.x[3]);
            if (Diverted())
                return Resume(step, base);
            break;
        case kStepShortCircuit: {
            bool isAnd = step.op;
            CLValue left = clpopvalue();
            if (left.type() != kCLInteger)
                clraiseerror(21, "%s%s(...)", TypeName(left), isAnd ? " && " : " || ");
            std::int32_t n = left.integer();
            clpush(std::move(left));
            if (isAnd ? n == 0 : n != 0) {
                i = step.skip - 1;
                break;
            }
            clrun(step.ins->next);
            if (Diverted())
                return RunGeneral(step.ins->aux, base);
            break;
        }
        case kStepStatementEnd:
            StatementEnd(base);
            break;
        case kStepGeneral:
            return RunGeneral(step.ins, base);
        }
    }
    return true;
}

} // namespace
} // namespace clops

bool clrun(CLInstruction *first) {
    // A call made from outside a program (clcallprocedure) leaves no state for this one.
    valueless.Clear();
    if (!first || first->kind == kInsEndMark)
        return true;
    if (clops::Diverted())
        return RunGeneral(first, clframes);
    CLSegment *segment = first->segment;
    if (!segment) {
        // A segment that runs once (a typed line) is not worth translating.
        if (first->runs++ == 0)
            return RunGeneral(first, clframes);
        segment = first->segment = clops::Translate(first);
    }
    return clops::RunSteps(segment);
}
