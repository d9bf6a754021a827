// The command table, the protected call of a command, argument parsing, calls by name and the
// services interface handed to plug-ins.
#include "support/base/exceptions.h"
#include "support/base/fatal.h"
#include "support/base/hashtable.h"
#include "support/base/numbers.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"
#include "support/cl/clinternal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Keeps the commands in a hash table by name, runs them, parses their arguments and lets host code
// and plug-ins call in by name. A call needs a frame from clcreateframe, filled by claddargument;
// clinvoke then hands it to a procedure or to clruncommand, and a result lands on the caller's
// operand stack. Each change of the table raises this number, because call instructions in the
// executor keep a found command pointer while it stays the same.
std::uint64_t clcommandversion = 1;

namespace {

HashTable *commands = nullptr;
const char *currentCommand = nullptr;
std::vector<const char *> commandNames;
std::size_t commandNext = 0;

// Items are CLCommand records, whose first field is the name: a key is a pointer to a name.
int CommandHash(int buckets, const void *keyOrItem) {
    return HashString(buckets, *static_cast<const char *const *>(keyOrItem));
}
int CommandStore(HashNode *node, void *item) {
    // The record passed in is a local of claddtoken or claddusercommand, so the table keeps a heap
    // copy, which CommandFree deletes.
    node->item = new CLCommand(*static_cast<const CLCommand *>(item));
    return 0;
}
void CommandFree(void *item) { delete static_cast<CLCommand *>(item); }
int CommandCompare(const void *key, const void *item) {
    return std::strcmp(*static_cast<const char *const *>(key), static_cast<const CLCommand *>(item)->name);
}

// The table is made by the first registration; lookups and walks test the pointer instead and
// treat null as no commands.
HashTable *Commands() {
    if (!commands) {
        HashTableDescriptor d{kCLScopeBuckets, CommandHash, CommandStore, CommandFree, std::malloc, std::free};
        if (HashCreate(&commands, &d) != 0)
            FatalError("ran out of memory");
    }
    return commands;
}

void Add(const CLCommand &command) {
    if (!command.name)
        return;
    // Without this step an instruction could go on using a cached record that the change has
    // replaced.
    ++clcommandversion;
    if (HashInsert(Commands(), const_cast<CLCommand *>(&command), CommandCompare) != 0)
        FatalError("ran out of memory");
}

// The walk lists a snapshot: commands added after clstartcommands do not appear in it.
void CollectCommand(void *item, void *) { commandNames.push_back(static_cast<CLCommand *>(item)->name); }

// Needs clpushcall first, since the arguments are read from the local scope. A command copy called
// with 3 and "abc" prints "calling copy 3 abc".
void TraceCommand(const char *name) {
    std::string line = "calling ";
    line += name;
    std::int32_t n = clargcount();
    for (std::int32_t i = 1; i <= n; ++i) {
        CLValue v = clargvalue(i);
        line += ' ';
        if (v.type() == kCLInteger)
            line += std::to_string(v.integer());
        else if (v.type() == kCLString)
            line += v.text();
        else
            line += "variable";
    }
    line += '\n';
    InfoPrintf("%s", line.c_str());
}

} // namespace

// A record whose type is not kCLCommandToken can be found by clfindcommand, but clinvoke will not
// run it.
void claddtoken(const char *name, int type, CLHandler handler, const char *help) {
    CLCommand c;
    c.name = name;
    c.tokenType = type;
    c.handler = handler;
    c.help = help;
    Add(c);
}

void claddcommand(const char *name, CLHandler handler, const char *help) {
    claddtoken(name, kCLCommandToken, handler, help);
}

void claddusercommand(const char *name, CLUserHandler handler, const char *help, std::intptr_t userWord) {
    CLCommand c;
    c.name = name;
    c.userHandler = handler;
    c.help = help;
    c.userWord = userWord;
    Add(c);
}

int clremovecommand(const char *name) {
    if (!clfindcommand(name))
        return 0;
    ++clcommandversion;
    HashDelete(commands, &name, CommandCompare);
    return 1;
}

// Gives null for a null name, an empty table or an unknown command. The record belongs to the
// table, so a pointer kept longer must be checked against clcommandversion.
const CLCommand *clfindcommand(const char *name) {
    if (!commands || !name)
        return nullptr;
    void *item = nullptr;
    HashLookup(commands, &name, &item, CommandCompare);
    return static_cast<const CLCommand *>(item);
}

// Null means either an unknown command or one registered without help.
const char *clcommandhelp(const char *name) {
    const CLCommand *c = clfindcommand(name);
    return c ? c->help : nullptr;
}

// Names and position are shared by all callers, so only one walk can be under way; a second start
// begins it again.
void clstartcommands() {
    commandNames.clear();
    commandNext = 0;
    if (commands)
        HashWalk(commands, CollectCommand, nullptr);
}

const char *clnextcommand() {
    if (commandNext >= commandNames.size()) {
        commandNames.clear();
        commandNext = 0;
        return nullptr;
    }
    return commandNames[commandNext++];
}

const char *clcurrentcommand() { return currentCommand; }
void clsetcurrentcommand(const char *name) { currentCommand = name; }

// Expects the prepared argument frame on top of clframes. The handler runs in a guarded region so
// that frames and depth are put right before an error goes on to the caller.
void clruncommand(const CLCommand *command) {
    const char *previous = currentCommand;
    // An interrupt or a depth error at the command's entry is that command's error and names it.
    currentCommand = command->name;
    // Stays outside the guarded region: it raises before it counts, so a failure here must not be
    // matched by clleavedepth.
    clenterdepth();
    CLCallFrame *frame = clframes;
    int code = GuardedRegion([&] {
        // The null name leaves the frame unnamed, so call traces pass over it.
        clpushcall(nullptr);
        if (traceFlags & kTraceCommandCalls)
            TraceCommand(command->name);
        currentCommand = command->name;
        // A user handler with a non-zero word comes first, then the plain handler. A user handler
        // whose word is 0 is reached by the last branch, when there is no plain handler.
        if (command->userWord && command->userHandler)
            command->userHandler(command->userWord);
        else if (command->handler)
            command->handler();
        else if (command->userHandler)
            command->userHandler(0);
    });
    if (code) {
        // The failing command's name stays for the report.
        clfreeframes(frame ? frame->previous : nullptr);
        // Without this, every failing command would use up one level of kCLMaxCallDepth for good.
        clleavedepth();
        ThrowException(code);
    }
    // Must come before the name is restored: if the command set no "$", clpopcall notes the
    // current command as the one that gave no value.
    clpopcall(true);
    currentCommand = previous;
    clleavedepth();
}

// ------------------------------------------------------------------ argument parsing

int clparseargs(const CLArgDescriptor *descriptor, int extraCount, const char *const *extraWords) {
    constexpr std::size_t kMaxWords = 1024;
    std::vector<const char *> words;
    // Extra words come before the call's own arguments. An option given in both is read from here,
    // and its second occurrence stays as a plain word.
    for (int i = 0; i < extraCount && words.size() < kMaxWords; ++i)
        words.push_back(extraWords[i]);
    std::int32_t count = clargcount();
    for (std::int32_t i = 1; i <= count && words.size() < kMaxWords; ++i)
        words.push_back(clargstring(i));
    std::vector<bool> taken(words.size(), false);
    // Only the flags are cleared. The destination of an absent option is not touched, so the
    // caller can put a default there.
    for (int i = 0; i < descriptor->optionCount; ++i)
        if (descriptor->options[i].present)
            *descriptor->options[i].present = 0;

    auto nextFree = [&](std::size_t from) {
        while (from < words.size() && taken[from])
            ++from;
        return from;
    };
    auto process = [&](const CLOption &option) {
        std::size_t i = nextFree(0);
        for (; i < words.size(); i = nextFree(i + 1))
            if (words[i][0] == '-' && std::strcmp(words[i] + 1, option.name) == 0)
                break;
        if (i >= words.size())
            return;
        taken[i] = true;
        if (option.present)
            *option.present = 1;
        // The value is the next untaken word, even one starting with a dash. For "-a -b 1 2" with
        // integer options, if b is handled first it takes 1, and a then skips both taken words and
        // gets 2.
        std::size_t v = nextFree(i + 1);
        switch (option.value.kind) {
        case kCLArgInt:
        case kCLArgInt2: {
            if (v >= words.size())
                clraiseerror(5);
            std::int32_t n = 0;
            if (!ParseNumber(words[v], &n))
                clraiseerror(9);
            taken[v] = true;
            if (option.value.destination)
                *static_cast<std::int32_t *>(option.value.destination) = n;
            break;
        }
        case kCLArgString:
            if (v >= words.size())
                clraiseerror(5);
            taken[v] = true;
            // The pointer leads into an extra word or the argument's own text, so it must not be
            // used after the command returns.
            if (option.value.destination)
                *static_cast<const char **>(option.value.destination) = words[v];
            break;
        case kCLArgRest: {
            std::string text;
            for (; v < words.size(); v = nextFree(v + 1)) {
                // Words are joined by one space, but an empty word at the start adds none.
                if (!text.empty())
                    text += ' ';
                text += words[v];
                taken[v] = true;
            }
            if (option.value.destination)
                *static_cast<std::string *>(option.value.destination) = text;
            break;
        }
        default:
            break;
        }
    };
    // These go first because they swallow all untaken words after them: with such an option t, "-t
    // a -v" gives the text "a -v", and v counts as absent.
    for (int i = 0; i < descriptor->optionCount; ++i)
        if (descriptor->options[i].value.kind == kCLArgRest)
            process(descriptor->options[i]);
    for (int i = 0; i < descriptor->optionCount; ++i)
        if (descriptor->options[i].value.kind != kCLArgRest)
            process(descriptor->options[i]);
    // Without forms, leftover words are ignored, and the result equals that of a match with form
    // 0.
    if (descriptor->formCount == 0)
        return 0;

    // An unknown option is not reported as such; it stays here and counts as a plain word.
    std::vector<const char *> rest;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (!taken[i])
            rest.push_back(words[i]);
    // The first fitting form wins, so a numeric form must stand before a string form of equal
    // length. With integer then string, "7" gives 0 and "abc" gives 1; in reverse order both give
    // 0.
    for (int f = 0; f < descriptor->formCount; ++f) {
        const CLArgForm &form = descriptor->forms[f];
        if (form.count != static_cast<int>(rest.size()))
            continue;
        // Numbers are checked before anything is stored, so a failed form leaves no trace.
        bool fits = true;
        for (int s = 0; s < form.count && fits; ++s) {
            std::int32_t n = 0;
            int kind = form.specs[s].kind;
            if ((kind == kCLArgInt || kind == kCLArgInt2) && !ParseNumber(rest[static_cast<std::size_t>(s)], &n))
                fits = false;
        }
        if (!fits)
            continue;
        for (int s = 0; s < form.count; ++s) {
            const CLArgSpec &argument = form.specs[s];
            const char *word = rest[static_cast<std::size_t>(s)];
            if (!argument.destination)
                continue;
            if (argument.kind == kCLArgString) {
                *static_cast<const char **>(argument.destination) = word;
            } else if (argument.kind == kCLArgInt || argument.kind == kCLArgInt2) {
                ParseNumber(word, static_cast<std::int32_t *>(argument.destination));
            }
        }
        return f;
    }
    clraiseerror(15, "incorrect number of arguments");
}

// ------------------------------------------------------------------ calls by name

int clinvoke(const char *name) {
    if (CLProgram *p = clfindprocedure(name)) {
        clrunprocedure(p);
        return 1;
    }
    const CLCommand *c = clfindcommand(name);
    if (c && c->tokenType == kCLCommandToken) {
        clruncommand(c);
        return 1;
    }
    // Nothing to run: the prepared frame is dropped.
    if (clframes && !clframes->entered)
        clfreeframes(clframes->previous);
    return 0;
}

// Gives 1 only when the call left a value; otherwise 0, with result untouched. The name is checked
// before any frame is made.
int clcallprocedure(const char *name, int count, const char *const *words, CLValue *result) {
    if (!clfindprocedure(name)) {
        const CLCommand *c = clfindcommand(name);
        if (!c || c->tokenType != kCLCommandToken)
            return 0;
    }
    auto call = [&](CLCallFrame *caller) {
        // A value is recognised by growth of the caller's stack, say from 2 entries to 3, and
        // popping it restores the old size.
        std::size_t depth = caller->stack.size();
        clcreateframe();
        for (int i = 0; i < count; ++i)
            claddargument(CLValue::Text(words[i]));
        clinvoke(name);
        if (caller->stack.size() > depth) {
            CLValue v = clpopvalue();
            if (result)
                *result = std::move(v);
            return 1;
        }
        return 0;
    };
    if (clframes) {
        // The caller's statement stays the current one: an error raised after the call names the
        // caller's file and line (a typed command's none), not the procedure's last statement.
        CLInstruction *calling = clcurrentins;
        const int got = call(clframes);
        // Skipped when the call raises, so the report still names the failing instruction.
        clcurrentins = calling;
        return got;
    }
    // No program runs: the call gets an outer frame of its own to leave its result in.
    int got = 0;
    const char *command = currentCommand;
    // The callee's instruction must not stay the current one afterwards: the procedure can be
    // redefined, and its instructions freed, before the next call from outside a program.
    CLInstruction *savedInstruction = clcurrentins;
    // With no current instruction, clpushcall also records no file or line for these frames.
    clcurrentins = nullptr;
    int code = GuardedRegion([&] {
        clcreateframe();
        clpushcall(nullptr);
        got = call(clframes);
        clpopcall(false);
    });
    clcurrentins = savedInstruction;
    if (code) {
        clfreeframes(nullptr);
        // A command that failed in the call kept its name for the report, which is made by now.
        currentCommand = command;
        // A command-language error ends here as 0, like a call without a value; any other
        // exception goes on to the host.
        if (code != kCommandLanguageException)
            ThrowException(code);
        return 0;
    }
    return got;
}

// ------------------------------------------------------------------ services

int CommandServices::Output(const char *text) { return cloutput(text); }

int CommandServices::Execute(const char *text) { return clexecute(text, nullptr); }

// Kind 0 is an integer, 1 a text. The text pointer is the variable's own storage, so it must be
// copied before the variable changes. Unset variables and arrays give 0.
int CommandServices::GetVariable(const char *name, CLValueRecord *value) {
    CLVariable *v = clfindvariable(name);
    if (!v || !v->set)
        return 0;
    if (v->value.type() == kCLInteger) {
        *value = CLValueRecord{0, v->value.integer(), nullptr};
        return 1;
    }
    if (v->value.type() == kCLString) {
        *value = CLValueRecord{1, 0, v->value.text()};
        return 1;
    }
    return 0;
}

int CommandServices::SetVariable(const char *name, int isString, const CLValueRecord &value) {
    clsetvariable(name, isString ? CLValue::Text(value.text) : CLValue::Integer(value.integer));
    return 1;
}

int CommandServices::RegisterCommand(const char *name, CLUserHandler handler, const char *help,
                                     std::intptr_t userWord) {
    claddusercommand(name, handler, help, userWord);
    return 1;
}

int CommandServices::RemoveCommand(const char *name) { return clremovecommand(name); }

std::int32_t CommandServices::ArgumentCount() { return clargcount(); }

std::int32_t CommandServices::Argument(int index, CLValueRecord *value) {
    // Plug-ins count from 0, the language from 1: index 0 reads "$1".
    CLValue v = clargvalue(index + 1);
    if (v.type() == kCLInteger) {
        if (value)
            *value = CLValueRecord{0, v.integer(), nullptr};
        return v.integer();
    }
    // The text is taken from the argument itself, because the local v ends with this method.
    if (value)
        *value = CLValueRecord{1, 0, clargstring(index + 1)};
    return 0;
}

void CommandServices::SetResult(int isString, const CLValueRecord &value) {
    clsetresult(isString ? CLValue::Text(value.text) : CLValue::Integer(value.integer));
}

// The message goes through "%s" so that a percent sign in it is not read as a format.
void CommandServices::RaiseError(const char *message) { clraise("%s", message ? message : ""); }

const char *CommandServices::CurrentPosition(const char **command, const char **file, int *line,
                                             const char **trace) {
    // The trace lies in a static buffer that the next clcalltrace call overwrites; it is null when
    // there is nothing to show.
    const char *t = clcalltrace();
    if (command)
        *command = clcurrentcommand();
    if (file)
        *file = clcurrentfile();
    if (line)
        *line = clcurrentline();
    if (trace)
        *trace = t;
    return t;
}

CommandServices *clcommandservices() {
    static CommandServices services;
    return &services;
}
