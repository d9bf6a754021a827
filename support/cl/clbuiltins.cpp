// The builtin commands of the command language: help, file access, directories, environment,
// host commands, formatting, evaluation, events and error modes.
#include "platform/os/process.h"
#include "support/base/inputfiles.h"
#include "support/base/numbers.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"
#include "support/cl/clbuiltins.h"
#include "support/cl/clinternal.h"
#include "support/cl/clwhen.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <set>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ------------------------------------------------------------------ helpers

std::string Join(std::int32_t first, std::int32_t last) {
    std::string text;
    for (std::int32_t i = first; i <= last; ++i) {
        if (i > first)
            text += ' ';
        text += clargstring(i);
    }
    return text;
}

// Too many words are not "argument(s) needed": the error says how many were given and taken.
[[noreturn]] void TooManyArguments(std::int32_t given, std::int32_t taken, bool atMost = false) {
    const char *command = clcurrentcommand();
    clraiseerror(11, "(%d words given, %s takes %s%d)", given, command ? command : "the command",
                 atMost ? "at most " : "", taken);
}

void RequireCount(std::int32_t count, const char *detail = nullptr) {
    std::int32_t given = clargcount();
    if (given != count) {
        if (detail)
            clraiseerror(5, "%s", detail);
        if (given > count)
            TooManyArguments(given, count);
        clraiseerror(5);
    }
}

void RequireAtLeast(std::int32_t count) {
    if (clargcount() < count)
        clraiseerror(5);
}

// The local scope of the code that called the running command (the command's own frame holds
// only its arguments).
CLTable *CallerScope() {
    if (clframes && clframes->entered)
        return clframes->savedLocal;
    return cllocalscope();
}

// A variable of that path is set in the caller's local scope, else in the global scope.
bool VariableIsSet(const char *path) {
    CLVariable *v = clfindpath(CallerScope(), path);
    if (!v)
        v = clfindpath(clglobalscope(), path);
    return v && v->set;
}

void PrintSystemError() { cloutputf("%s\n", std::strerror(errno)); }

// The format words of write and mkstr, as FormatNumber formats; -1 for any other word.
int FormatOfWord(const char *word) {
    static const struct {
        const char *word;
        int format;
    } kFormats[] = {{"-d", 1}, {"-u", 2}, {"-x", 0}, {"-o", 3}, {"-b", 5}, {"-c", 4}};
    for (const auto &f : kFormats)
        if (std::strcmp(word, f.word) == 0)
            return f.format;
    return -1;
}

// A 32-bit value in one of the formats, at its natural length. Binary gets the "0b" prefix that
// numbers are read back with.
std::string FormatValue(std::int32_t value, int format) {
    char buffer[72];
    FormatNumber(static_cast<std::uint32_t>(value), 2, format, buffer, 0);
    return format == 5 ? std::string("0b") + buffer : std::string(buffer);
}

// ------------------------------------------------------------------ open files

struct OpenFile {
    std::string name; // exactly as given
    char mode;        // 'r', 'w' or 'a'
    std::FILE *stream;
};

// The files a script opened, newest first. Those still open when the program ends are closed then,
// so that what was written reaches the file and each stream's descriptor record goes with it.
struct OpenFiles : std::list<OpenFile> {
    ~OpenFiles() {
        for (OpenFile &f : *this)
            std::fclose(f.stream);
    }
};
OpenFiles openFiles;

OpenFile *FindFile(const char *name) {
    for (OpenFile &f : openFiles)
        if (f.name == name)
            return &f;
    return nullptr;
}

// Why the name may not be written or replaced: it is a file the run reads at this moment (a script
// on the include stack, a start-up file while it runs) or needs again, as every list of inputs
// knows them. Empty when it may.
std::string InputRefusal(const char *name) { return InputFiles().Refusal(name); }

OpenFile &RequireOpen(const char *name) {
    OpenFile *f = FindFile(name);
    if (!f)
        clraiseerror(22, "file \"%s\" is not open", name);
    return *f;
}

// The streams of the file builtins read and write their descriptor without ever blocking in the
// system: a named pipe, a terminal or a socket is waited on while the host is served and an
// interrupt is watched for. An interrupted read or write fails with ECANCELED.
struct Descriptor {
    int fd;
};

ssize_t ReadDescriptor(void *cookie, char *buffer, std::size_t size) {
    const int fd = static_cast<Descriptor *>(cookie)->fd;
    for (;;) {
        // A pipe opened without a writer reads as ended at once: the wait comes first, and it ends
        // when data comes or a writer has come and gone.
        if (!clwaitdescriptor(fd, false)) {
            errno = ECANCELED;
            return -1;
        }
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || (errno != EAGAIN && errno != EINTR))
            return n;
    }
}

ssize_t WriteDescriptor(void *cookie, const char *buffer, std::size_t size) {
    const int fd = static_cast<Descriptor *>(cookie)->fd;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, buffer + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return done ? static_cast<ssize_t>(done) : -1;
        if (!clwaitdescriptor(fd, true)) {
            errno = ECANCELED;
            return done ? static_cast<ssize_t>(done) : -1;
        }
    }
    return static_cast<ssize_t>(done);
}

int SeekDescriptor(void *cookie, off64_t *offset, int whence) {
    off64_t at = ::lseek64(static_cast<Descriptor *>(cookie)->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int CloseDescriptor(void *cookie) {
    auto *d = static_cast<Descriptor *>(cookie);
    int result = ::close(d->fd);
    delete d;
    return result;
}

// Opens the name without blocking: a named pipe opened for writing waits for a reader here, while
// the host is served and an interrupt is watched for (the error is then "interrupted"). -1 with errno
// when it cannot be opened.
int OpenDescriptor(const char *name, char mode) {
    int flags = O_CLOEXEC | O_NONBLOCK |
                (mode == 'r'   ? O_RDONLY
                 : mode == 'w' ? O_WRONLY | O_CREAT | O_TRUNC
                               : O_WRONLY | O_CREAT | O_APPEND);
    for (;;) {
        int fd = ::open(name, flags, 0666);
        if (fd >= 0 || errno != ENXIO || mode == 'r')
            return fd;
        // No reader on the pipe yet.
        if (!clpause(kCLServiceMilliseconds))
            clraiseinterrupted();
    }
}

// Opens a file close-on-exec and records it; none when it cannot be opened.
OpenFile *OpenAndRecord(const char *name, char mode) {
    int fd = OpenDescriptor(name, mode);
    if (fd < 0)
        return nullptr;
    auto *cookie = new Descriptor{fd};
    std::FILE *stream = ::fopencookie(cookie,
                                      mode == 'r'   ? "r"
                                      : mode == 'w' ? "w"
                                                    : "a",
                                      {ReadDescriptor, WriteDescriptor, SeekDescriptor, CloseDescriptor});
    if (!stream) {
        CloseDescriptor(cookie);
        return nullptr;
    }
    openFiles.push_front(OpenFile{name, mode, stream});
    return &openFiles.front();
}

// After a failed read or write: an interrupt is the statement's error "interrupted".
void RaiseIfInterrupted(std::FILE *stream) {
    if (clinterruptrequested() || (std::ferror(stream) && errno == ECANCELED)) {
        std::clearerr(stream);
        clraiseinterrupted();
    }
}

void RequireReadable(const OpenFile &f) {
    if (f.mode == 'w')
        clraiseerror(22, "file \"%s\" is open for write only", f.name.c_str());
    if (f.mode == 'a')
        clraiseerror(22, "file \"%s\" is open for append only", f.name.c_str());
    if (f.mode != 'r')
        clraiseerror(4, "file with unknown mode");
}

void RequireWritable(const OpenFile &f) {
    if (f.mode == 'r')
        clraiseerror(22, "file \"%s\" is open for read only", f.name.c_str());
    if (f.mode != 'w' && f.mode != 'a')
        clraiseerror(4, "file with unknown mode");
}

void WriteText(const OpenFile &f, const std::string &text) {
    if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), f.stream) != text.size()) ||
        std::fflush(f.stream) != 0) {
        RaiseIfInterrupted(f.stream);
        std::clearerr(f.stream);
        clraiseerror(22, "while writing to \"%s\"", f.name.c_str());
    }
}

// fwrite and fappend: a file not open is opened in the mode and recorded.
void WriteWords(char mode) {
    RequireAtLeast(2);
    const char *name = clargstring(1);
    OpenFile *f = FindFile(name);
    if (!f) {
        if (std::string why = InputRefusal(name); !why.empty())
            clraiseerror(22, "cannot write \"%s\": %s", name, why.c_str());
        f = OpenAndRecord(name, mode);
        if (!f)
            clraiseerror(22, "file \"%s\" is not open", name);
    }
    RequireWritable(*f);
    WriteText(*f, Join(2, clargcount()));
}

// ------------------------------------------------------------------ builtins

void AddHelp() {
    RequireCount(2, "addhelp requires a procedure name and help string");
    const char *name = clargstring(1);
    if (!clfindprocedure(name))
        clraiseerror(10, "not a procedure");
    clsetprocedurehelp(name, clargstring(2));
}

void ChangeDirectory() {
    RequireCount(1);
    if (::chdir(clargstring(1)) != 0) {
        PrintSystemError();
        clsetresultint(-1);
        return;
    }
    clsetresultint(0);
}

void Info() {
    RequireCount(1);
    std::int32_t level = clargint(1);
    switch (level) {
    case 0:
        traceFlags = 0;
        break;
    case 1:
        traceFlags |= kTraceCommandFiles;
        break;
    case 2:
        traceFlags |= kTraceCommandFiles | kTraceCommandCalls;
        break;
    case 3:
        traceFlags |= kTraceCommandFiles | kTraceCommandCalls | kTraceCommandOperations;
        break;
    default:
        traceFlags |= static_cast<std::uint32_t>(level);
        break;
    }
}

void Error() {
    std::int32_t ignore = 0, stop = 0;
    const char *word = nullptr;
    const CLArgSpec wordSpec[] = {{kCLArgString, &word}};
    const CLArgForm forms[] = {{0, nullptr}, {1, wordSpec}};
    const CLOption options[] = {
        {"i", &ignore, {kCLArgFlag, nullptr}},
        {"ignore", &ignore, {kCLArgFlag, nullptr}},
        {"s", &stop, {kCLArgFlag, nullptr}},
        {"stop", &stop, {kCLArgFlag, nullptr}},
    };
    const CLArgDescriptor descriptor{2, forms, 4, options};
    if (clparseargs(&descriptor, 0, nullptr) == 1)
        clraise("%s", word); // the word is the message as it stands, '%' included
    if (ignore)
        clseterrormode(kCLErrorIgnore);
    else if (stop)
        clseterrormode(kCLErrorStop);
}

void Symbol() {
    std::int32_t all = 0, vars = 0, procs = 0, commands = 0;
    const char *word = nullptr;
    const CLArgSpec wordSpec[] = {{kCLArgString, &word}};
    const CLArgForm forms[] = {{0, nullptr}, {1, wordSpec}};
    const CLOption options[] = {
        {"all", &all, {kCLArgFlag, nullptr}},
        {"vars", &vars, {kCLArgFlag, nullptr}},
        {"procs", &procs, {kCLArgFlag, nullptr}},
        {"commands", &commands, {kCLArgFlag, nullptr}},
    };
    const CLArgDescriptor descriptor{2, forms, 4, options};
    if (clparseargs(&descriptor, 0, nullptr) == 1) {
        std::int32_t kind = 0;
        if (VariableIsSet(word))
            kind = 1;
        else if (clfindprocedure(word))
            kind = 2;
        else if (clfindcommand(word))
            kind = 3;
        clsetresultint(kind);
        return;
    }
    std::string text;
    if (all || vars) {
        clstartscope(nullptr);
        while (CLVariable *v = clnextvariable()) {
            if (!v->set || v->anonymous)
                continue;
            text += v->name + "=";
            switch (v->value.type()) {
            case kCLInteger:
                text += std::to_string(v->value.integer());
                break;
            case kCLString:
                text += v->value.text();
                break;
            case kCLArray:
                text += "<array>";
                break;
            default:
                text += "???";
                break;
            }
            text += '\n';
        }
    }
    if (all || procs) {
        clstartprocedures();
        while (const char *name = clnextprocedure())
            text += std::string(name) + " ";
        text += '\n';
    }
    if (all || commands) {
        clstartcommands();
        while (const char *name = clnextcommand())
            text += std::string(name) + " ";
        text += '\n';
    }
    cloutput(text.c_str());
}

void Eval() {
    std::int32_t count = clargcount();
    if (count < 1)
        clraiseerror(5, "eval requires a procedure name");
    std::string name = clargstring(1);
    const CLCommand *command = clfindcommand(name.c_str());
    if (!clfindprocedure(name.c_str()) && !(command && command->tokenType == kCLCommandToken))
        clraiseerror(10, "not a procedure");
    std::vector<CLValue> arguments;
    for (std::int32_t i = 2; i <= count; ++i)
        arguments.push_back(clargvalue(i));
    // The callee leaves its result on this command's operand stack.
    std::size_t depth = clstack().size();
    clcreatecallframe();
    for (const CLValue &argument : arguments)
        claddargument(argument);
    clinvoke(name.c_str());
    if (clstack().size() > depth)
        clsetresult(clpopvalue());
}

void Event() {
    RequireCount(1);
    std::int32_t event = clargint(1);
    int found = 0;
    if (clsignalevent(event, &found))
        return;
    char text[1024];
    int n = std::snprintf(text, sizeof text, "executing when %d ", static_cast<int>(event));
    clerrorreport(text + n, sizeof text - static_cast<std::size_t>(n));
    cloutput(text);
}

void EndOfFile() {
    RequireCount(1);
    OpenFile &f = RequireOpen(clargstring(1));
    clsetresultint(std::feof(f.stream) ? 1 : 0);
}

void GetLine() {
    RequireAtLeast(1);
    OpenFile &f = RequireOpen(clargstring(1));
    RequireReadable(f);
    // A whole line of any length up to the language's longest text: a device that reads without
    // end (/dev/zero) fails the statement instead of growing the line for ever.
    std::string line;
    std::clearerr(f.stream);
    int c;
    while ((c = std::getc(f.stream)) != EOF && c != '\n') {
        if (line.size() == kCLMaxTextLength)
            cltexttoolong();
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF) {
        RaiseIfInterrupted(f.stream);
        if (std::ferror(f.stream))
            clraiseerror(22, "while reading from \"%s\"", f.name.c_str());
    }
    clsetresult(CLValue::Text(line.data(), line.size()));
}

void Open() {
    RequireCount(2);
    const char *name = clargstring(1);
    const char *mode = clargstring(2);
    if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "w") != 0 && std::strcmp(mode, "a") != 0)
        clraiseerror(22, "invalid file access mode \"%s\"", mode);
    if (OpenFile *f = FindFile(name)) {
        if (f->mode != mode[0])
            clraiseerror(22, "file \"%s\" is already open in a different mode", name);
        clsetresultint(0);
        return;
    }
    if (std::string why = mode[0] != 'r' ? InputRefusal(name) : std::string(); !why.empty()) {
        cloutputf("cannot write \"%s\": %s\n", name, why.c_str());
        clsetresultint(-1);
        return;
    }
    clsetresultint(OpenAndRecord(name, mode[0]) ? 0 : -1);
}

void PutStrings() {
    RequireAtLeast(2);
    OpenFile &f = RequireOpen(clargstring(1));
    RequireWritable(f);
    std::int32_t count = clargcount();
    for (std::int32_t i = 2; i <= count; ++i) {
        std::string text = clargstring(i);
        if (!text.empty())
            WriteText(f, text);
    }
}

void WriteFile() { WriteWords('w'); }
void AppendFile() { WriteWords('a'); }

// The text of an assignment that stores a line as a value, never as script: a decimal number, or
// a string literal with every character the lexer would read specially escaped.
std::string ValueLiteral(const char *line) {
    std::int32_t number = 0;
    if (ParseNumber(line, &number))
        return std::to_string(number);
    return QuoteCommandString(line);
}

void ReadLine() {
    RequireCount(2);
    const char *name = clargstring(1);
    std::string variable = clargstring(2);
    // Only a variable's name (a path of fields and subscripts) is taken: the line is stored
    // through an assignment, into which nothing else of the name may add text that would run.
    if (variable.find_first_of("(){}=-+/~!") != std::string::npos || (variable[0] >= '0' && variable[0] <= '9') ||
        !classignmenttext(variable.c_str(), "0"))
        clraiseerror(17, "invalid variable");
    OpenFile *f = FindFile(name);
    if (!f) {
        // Opened for reading only: a file without write permission can still be read.
        f = OpenAndRecord(name, 'r');
        if (!f)
            clraiseerror(22, "file \"%s\" is not open", name);
    }
    RequireReadable(*f);
    char line[256];
    std::clearerr(f->stream);
    if (!std::fgets(line, sizeof line, f->stream)) {
        RaiseIfInterrupted(f->stream);
        if (std::ferror(f->stream))
            clraiseerror(22, "while reading from \"%s\"", f->name.c_str());
        clsetresultint(0);
        return;
    }
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
    std::optional<std::string> assignment = classignmenttext(variable.c_str(), ValueLiteral(line));
    if (!assignment || !clexecute(assignment->c_str(), nullptr))
        clraiseerror(17, "invalid variable");
    clsetresultint(1);
}

void Close() {
    RequireAtLeast(1);
    std::int32_t count = clargcount();
    std::int32_t result = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        const char *name = clargstring(i);
        auto it = openFiles.begin();
        while (it != openFiles.end() && it->name != name)
            ++it;
        if (it == openFiles.end())
            clraiseerror(22, "file \"%s\" is not open", name);
        result = std::fclose(it->stream) == 0 ? 0 : -1; // an interrupted flush fails the close
        openFiles.erase(it);
    }
    clsetresultint(result);
}

void GetEnvironment() {
    RequireCount(1);
    const char *value = std::getenv(clargstring(1));
    clsetresultstring(value ? value : "");
}

// `help expression`: the operators, literals and precedence of expressions. Each example line ends
// in "## " and what `write` prints for it (the language's tests run every one).
const char kExpressionHelp[] =
    "expressions: integers are signed 32-bit (they wrap around), texts are strings; an expression stands\n"
    "in parentheses among a command's words, or alone as a statement (x = 1)\n"
    "arithmetic  + - * / %  (/ truncates toward zero, % takes the sign of the left)\n"
    "  write (7 / 2) (-7 / 2) (-7 % 2) (2 + 3 * 4) (0x7fffffff + 1)   ## 3 -3 -1 14 -2147483648\n"
    "comparison  == != < > <= >=  (1 or 0; texts compare byte by byte, arrays with == and !=)\n"
    "  write (3 == 3) (3 != 3) (2 < 10) (\"2\" < \"10\") ([1, 2] == [1, 2])   ## 1 0 1 0 1\n"
    "logical  && || !  (the right side runs only when needed)\n"
    "  write (1 && 0) (1 || 0) (! 5) (0 && nope)   ## 0 1 0 0\n"
    "bitwise  & | ^ ~ << >>  (>> keeps the sign)\n"
    "  write (6 & 3) (6 | 3) (6 ^ 3) (~0) (1 << 4) (-16 >> 2)   ## 2 7 5 -1 16 -4\n"
    "texts  + joins, - removes the first occurrence, / the part before, % the part after\n"
    "  write (\"ab\" + \"cd\") (\"abcabc\" - \"b\") (\"key=value\" / \"=\") (\"key=value\" % \"=\")   ## abcd acabc key value\n"
    "  * the text the regular expression on the right matches first (shortest: + and * match as\n"
    "  little as they can), \"\" when none\n"
    "  write (\"file.c\" * \"\\\\.[a-z]\") (\"v12.3\" * \"[0-9]+\\\\.\") \"[\" (\"abc\" * \"x\") \"]\"   ## .c 12. [  ]\n"
    "  << the first n characters, >> the last n, ! lower case, ~ case swapped\n"
    "  write (\"abc\" << 2) (\"abc\" >> 1) (!\"MiXed\") (~\"MiXed\")   ## ab c mixed mIxED\n"
    "  | overlays the right where the left has blanks, & keeps the left where the right has none\n"
    "  write (\"a c\" | \"xbz\") \"[\" (\"abc\" & \" x \") \"]\"   ## abc [ b  ]\n"
    "  a text and an integer do not mix: (\"1\" + 1) fails; mknum and mkstr convert\n"
    "arrays  [a, b, ...] numbers the elements from 0, [key => value, ...] names them;\n"
    "  a[i] and a[\"key\"] read an element, rec.field is rec[\"field\"]\n"
    "  list = [10, 20, 30]; write (list[0]) (list[2])   ## 10 30\n"
    "  rec = [\"name\" => \"qp44\", \"size\" => 4]; write (rec.name) (rec[\"size\"]) (rec.size + 1)   ## qp44 4 5\n"
    "arguments (inside a procedure)  $1 $2 ... the words given, $# how many, $* all of them\n"
    "  proc count { $$ = $# }; write (count a b c)   ## 3\n"
    "assignment  = += -= *= /= %= &= |= ^= <<= >>=, and ++ -- before or after a variable\n"
    "  num = 5; num += 2; write (num) (num++) (num) (--num)   ## 7 7 8 7\n"
    "precedence, loosest first (as in C): = and op=, ||, &&, |, ^, &, == !=, < > <= >=,\n"
    "  << >>, + -, * / %, prefix - + ! ~ ++ --, postfix ++ --\n"
    "  write (1 + 2 * 3) ((1 + 2) * 3) (1 < 2 == 1) (1 | 2 ^ 3 & 4)   ## 7 9 1 3\n";

void Help() {
    std::int32_t count = clargcount();
    if (count == 0) {
        std::set<std::string> named;
        for (int i = 0; i < clhelptopiccount(); ++i) {
            const char *topic = clhelptopic(i);
            cloutput(topic);
            // The words of the topics: a command no topic names is listed after them.
            std::string word;
            for (const char *c = topic;; ++c) {
                if (*c && (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' || *c == '#')) {
                    word += *c;
                    continue;
                }
                if (!word.empty())
                    named.insert(word);
                word.clear();
                if (!*c)
                    break;
            }
        }
        std::vector<std::string> unnamed;
        clstartcommands();
        while (const char *name = clnextcommand())
            if (!named.count(name))
                unnamed.emplace_back(name);
        if (!unnamed.empty()) {
            std::sort(unnamed.begin(), unnamed.end());
            std::string line = "other commands - ";
            for (std::size_t i = 0; i < unnamed.size(); ++i)
                line += (i ? ", " : "") + unnamed[i];
            line += '\n';
            cloutput(line.c_str());
        }
        return;
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        const char *name = clargstring(i);
        if (const char *help = clcommandhelp(name))
            cloutput(help);
        else if (const char *procedureHelp = clprocedurehelp(name))
            cloutput(procedureHelp);
        else if (VariableIsSet(name))
            cloutput("variable\n");
        else if (clfindprocedure(name))
            cloutput("procedure\n");
        else if (std::strcmp(name, "expression") == 0 || std::strcmp(name, "expressions") == 0)
            cloutput(kExpressionHelp);
        else
            cloutputf("no help on %s\n", name);
    }
}

// mkdir, rm and rmdir: the call on each argument; the result tells of the last one.
template <int (*Call)(const char *)> void EachPath() {
    RequireAtLeast(1);
    std::int32_t count = clargcount();
    std::int32_t result = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        result = 0;
        if (Call(clargstring(i)) != 0) {
            PrintSystemError();
            result = -1;
        }
    }
    clsetresultint(result);
}

int MakeDirectory(const char *path) { return ::mkdir(path, 0777); }
int RemoveFile(const char *path) { return ::unlink(path); }
int RemoveDirectory(const char *path) { return ::rmdir(path); }

void MakeNumber() {
    RequireCount(1);
    CLValue v = clargvalue(1);
    if (v.type() == kCLInteger) {
        clsetresultint(v.integer());
        return;
    }
    if (v.type() != kCLString)
        clraiseerror(5, "invalid argument");
    std::int32_t n = 0;
    if (!ParseNumber(v.text(), &n))
        clraiseerror(6, "invalid number");
    clsetresultint(n);
}

void MakeString() {
    std::int32_t count = clargcount();
    if (count > 2)
        TooManyArguments(count, 2, true);
    if (count < 1)
        clraiseerror(5);
    int format = 1;
    if (count == 2) {
        format = FormatOfWord(clargstring(1));
        if (format < 0)
            clraiseerror(5, "invalid argument");
    }
    CLValue v = clargvalue(count);
    std::int32_t n = 0;
    if (v.type() == kCLInteger)
        clsetresultstring(FormatValue(v.integer(), format).c_str());
    else if (v.type() != kCLString)
        clraiseerror(5, "invalid argument");
    else if (ParseNumber(v.text(), &n))
        clsetresultstring(FormatValue(n, format).c_str());
    else
        clsetresult(v);
}

void Move() {
    if (clargcount() != 2)
        clraiseerror(15, "incorrect number of arguments");
    if (std::string why = InputRefusal(clargstring(2)); !why.empty()) {
        cloutputf("cannot replace \"%s\": %s\n", clargstring(2), why.c_str());
        clsetresultint(-1);
        return;
    }
    if (std::rename(clargstring(1), clargstring(2)) != 0) {
        PrintSystemError();
        clsetresultint(-1);
        return;
    }
    clsetresultint(0);
}

void Parse() {
    RequireCount(1);
    std::string text = clargstring(1);
    if (text.empty() || text.back() != '\n')
        text += '\n';
    std::int32_t result = 0;
    if (clexecute(text.c_str(), &result)) {
        clsetresultint(result);
        return;
    }
    char report[1024];
    clerrorreport(report, sizeof report);
    cloutput(report);
}

void PrintDirectory() {
    std::int32_t quiet = 0;
    const CLArgForm forms[] = {{0, nullptr}};
    const CLOption options[] = {
        {"q", &quiet, {kCLArgFlag, nullptr}},
        {"quiet", &quiet, {kCLArgFlag, nullptr}},
    };
    const CLArgDescriptor descriptor{1, forms, 2, options};
    clparseargs(&descriptor, 0, nullptr);
    char directory[PATH_MAX];
    if (!::getcwd(directory, sizeof directory))
        clraiseerror(4, "getcwd failed");
    if (!quiet)
        cloutputf("%s\n", directory);
    clsetresultstring(directory);
}

void Remove() {
    if (clargcount() == 0) {
        if (!clremovecurrentwhen())
            clraiseerror(5);
        return;
    }
    std::string name = clargstring(1);
    if (clremoveprocedure(name.c_str())) {
        cloutputf("procedure %s removed\n", name.c_str());
    } else if (clremovevariable(name.c_str())) {
        if (traceFlags & kTraceCommandOperations)
            InfoPrintf("variable %s removed\n", name.c_str());
    } else if (clremovewhen(name.c_str())) {
        cloutputf("when %s removed\n", name.c_str());
    }
}

void Rewind() {
    RequireCount(1);
    OpenFile &f = RequireOpen(clargstring(1));
    if (f.mode != 'r')
        clraiseerror(22, "can only rewind files open for reading");
    std::rewind(f.stream);
}

void ShowProcedures() {
    // The user's procedures on the first line; those of the program's start-up files on a second
    // line of their own, marked as such. In each, the names beginning with "_" (the toolset's
    // helpers) come last.
    std::string user, userInternal, startup, startupInternal;
    clstartprocedures();
    while (const char *name = clnextprocedure()) {
        bool fromStartup = clisstartupprocedure(name);
        std::string &list = name[0] == '_' ? (fromStartup ? startupInternal : userInternal)
                                           : (fromStartup ? startup : user);
        list += std::string(name) + " ";
    }
    std::string text = user + userInternal + "\n";
    if (!startup.empty() || !startupInternal.empty())
        text += "start-up files: " + startup + startupInternal + "\n";
    cloutput(text.c_str());
}

// Prints a chunk of a child's output with each CR LF turned into LF; a CR that ends the chunk
// is held back until the next chunk shows what follows it.
void PrintConverted(const char *chunk, std::size_t n, bool *heldReturn) {
    std::string text;
    std::size_t i = 0;
    if (*heldReturn) {
        *heldReturn = false;
        if (n > 0 && chunk[0] != '\n')
            text += '\r';
    }
    for (; i < n; ++i) {
        if (chunk[i] == '\r') {
            if (i + 1 == n) {
                *heldReturn = true;
                continue;
            }
            if (chunk[i + 1] == '\n')
                continue;
        }
        text += chunk[i];
    }
    if (!text.empty())
        cloutput(text.c_str());
}

// How long a command ended by SIGINT waits for the host's own interrupt (see RunHostCommand).
constexpr int kLateInterruptMilliseconds = 250;

// Runs a text through the shell with standard input at end of file and standard output and error
// into one pipe, printing the output as it arrives. The exit status, or 1 when it cannot run.
std::int32_t RunHostCommand(const std::string &text) {
    int input[2], output[2];
    if (!MakePipe(input))
        return 1;
    ::close(input[1]);
    if (!MakePipe(output)) {
        ::close(input[0]);
        return 1;
    }
    // The command leads a process group of its own: an interrupt reaches it and everything it
    // started through the debugger, and the terminal's signals reach only the debugger.
    ChildProcess child =
        ChildProcess::StartShell(text, {input[0], output[1], output[1]}, nullptr, ProcessGroup::kOwn);
    ::close(input[0]);
    ::close(output[1]);
    if (!child.IsValid()) {
        ::close(output[0]);
        return 1;
    }
    bool heldReturn = false;
    bool interrupted = false;
    char chunk[255];
    for (;;) {
        if (!clwaitdescriptor(output[0], false)) {
            interrupted = true;
            break;
        }
        ssize_t n = ::read(output[0], chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        PrintConverted(chunk, static_cast<std::size_t>(n), &heldReturn);
    }
    ::close(output[0]);
    if (heldReturn)
        cloutput("\r");
    // A command that closed its output may still run: its end is waited for in the same way.
    const WaitHandle end = child.Handle();
    while (!interrupted && end.IsValid() && !clwaitdescriptor(end.fd, false))
        interrupted = true;
    if (interrupted) {
        // The interrupt is passed on as a terminal would; what does not end by it is killed.
        child.KillGroup(SIGINT);
        int status = 0;
        for (int tries = 0; tries < 40 && !child.TryWait(&status); ++tries) {
            pollfd p{end.fd, POLLIN, 0};
            ::poll(&p, end.IsValid() ? 1 : 0, 50);
        }
        if (child.IsValid()) {
            child.KillGroup(SIGKILL);
            child.Wait();
        }
        clraiseinterrupted();
    }
    int status = child.Wait();
    // Ended by an interrupt (SIGINT) that the host has not heard of yet: a Ctrl-C typed as the
    // command started reaches it still in the terminal's process group, and the host's own signal
    // can be taken a moment later on another thread. The command was interrupted all the same, once
    // the host's interrupt comes; a command that ends so without one is not.
    if (status == 128 + SIGINT && (clinterruptrequested() || !clpause(kLateInterruptMilliseconds)))
        clraiseinterrupted();
    return status < 0 ? 1 : status;
}

void System() {
    RequireAtLeast(1);
    std::string text = Join(1, clargcount());
    if (text.size() + 1 > 1024)
        clraiseerror(3, "command line length > 1024 bytes");
    std::fflush(stdout);
    std::fflush(stderr);
    clsetresultint(RunHostCommand(text));
}

void Token() {
    std::int32_t line = 0;
    const char *text = nullptr;
    std::int32_t number = 0;
    const CLArgSpec specs[] = {{kCLArgString, &text}, {kCLArgInt, &number}};
    const CLArgForm forms[] = {{2, specs}};
    const CLOption options[] = {
        {"l", &line, {kCLArgFlag, nullptr}},
        {"line", &line, {kCLArgFlag, nullptr}},
    };
    const CLArgDescriptor descriptor{1, forms, 2, options};
    clparseargs(&descriptor, 0, nullptr);
    const char *separators = line ? "\n" : " \n\t";
    std::string s = text;
    std::int32_t wanted = number < 1 ? 1 : number;
    std::size_t pos = 0;
    for (std::int32_t k = 1;; ++k) {
        pos = s.find_first_not_of(separators, pos);
        if (pos == std::string::npos) {
            clsetresultstring("");
            return;
        }
        std::size_t end = s.find_first_of(separators, pos);
        if (end == std::string::npos)
            end = s.size();
        if (k == wanted) {
            clsetresultstring(s.substr(pos, end - pos).c_str());
            return;
        }
        pos = end;
    }
}

// One value of write: its text, in the pending format when it is a number.
void WriteValue(const CLValue &v, int format, std::string *out) {
    if (CLTable *table = v.table()) {
        for (int b = 0; b < table->bucketCount; ++b) {
            for (CLVariable *e = table->heads[b]; e; e = e->next) {
                if (!e->set)
                    continue;
                *out += e->name + "=";
                switch (e->value.type()) {
                case kCLInteger:
                    *out += format >= 0 ? FormatValue(e->value.integer(), format)
                                        : std::to_string(e->value.integer());
                    break;
                case kCLString:
                    *out += e->value.text();
                    break;
                case kCLArray:
                    *out += "<array>";
                    break;
                default:
                    *out += "???";
                    break;
                }
                *out += '\n';
            }
        }
        return;
    }
    std::int32_t n = 0;
    if (v.type() == kCLInteger) {
        *out += format >= 0 ? FormatValue(v.integer(), format) : std::to_string(v.integer());
    } else if (format >= 0 && ParseNumber(v.text(), &n)) {
        *out += FormatValue(n, format);
    } else {
        *out += v.text();
    }
}

void Write() {
    std::int32_t count = clargcount();
    bool options = true, newline = true;
    int format = -1;
    std::string out;
    for (std::int32_t i = 1; i <= count; ++i) {
        CLValue v = clargvalue(i);
        if (options && v.type() == kCLString) {
            const char *word = v.text();
            if (std::strcmp(word, "--") == 0) {
                options = false;
                continue;
            }
            if (std::strcmp(word, "-n") == 0) {
                newline = false;
                continue;
            }
            int f = FormatOfWord(word);
            if (f >= 0) {
                format = f;
                continue;
            }
        }
        WriteValue(v, format, &out);
        format = -1;
        if (i < count)
            out += ' ';
    }
    if (newline)
        out += '\n';
    cloutput(out.c_str());
}

// ------------------------------------------------------------------ the table

struct Builtin {
    const char *name;
    CLHandler handler;
    const char *help;
};

const Builtin kBuiltins[] = {
    {"addhelp", AddHelp, "addhelp procedurename helpstring\n"},
    {"cd", ChangeDirectory, "cd directory\n"},
    {"clinfo", Info,
     "clinfo level\n"
     "  set level of information output\n"},
    {"clerror", Error,
     "clerror string\n"
     "  display error string\n"
     "clerror -i|-s\n"
     "  set behaviour on error\n"
     "  -i[gnore] errors are ignored\n"
     "  -s[top] errors stop execution (default)\n"},
    {"clsymbol", Symbol,
     "clsymbol string, return 0 if string not a symbol\n"
     "                 return 1 if string is a variable name\n"
     "                 return 2 if string is a procedure name\n"
     "                 return 3 if string is a command name\n"
     "clsymbol -all|-vars|-procs|-commands\n"
     "  -all display all symbol names\n"
     "  -vars display all variable names\n"
     "  -procs display all procedure names\n"
     "  -commands display all command names\n"},
    {"eval", Eval,
     "eval command arguments\n"
     "  invoke command (or procedure) with specified arguments\n"},
    {"event", Event, "event eventid\n"},
    {"forcewhen", Event, "forcewhen eventid\n"},
    {"feof", EndOfFile, "feof filename\n"},
    {"fgets", GetLine, "fgets filename\n"},
    {"fopen", Open, "fopen filename mode\n"},
    {"fputs", PutStrings, "fputs filename string ...\n"},
    {"fwrite", WriteFile, "fwrite filename string ...\n"},
    {"fread", ReadLine, "fread filename variable\n"},
    {"fappend", AppendFile, "fappend filename string ...\n"},
    {"fclose", Close, "fclose filename ...\n"},
    {"getenv", GetEnvironment, "getenv envname\n"},
    {"help", Help, "help [command]\n"},
    {"mkdir", EachPath<MakeDirectory>, "mkdir directory ...\n"},
    {"mknum", MakeNumber,
     "mknum argument\n"
     "  convert argument into value\n"},
    {"mkstr", MakeString,
     "mkstr [format] argument\n"
     "  convert argument into formatted string\n"
     "where format:\n"
     "  -d signed decimal\n"
     "  -u unsigned decimal\n"
     "  -x hexadecimal\n"
     "  -o octal\n"
     "  -b binary\n"
     "  -c ASCII\n"},
    {"mv", Move, "mv oldfilename newfilename\n"},
    {"parse", Parse,
     "parse program\n"
     "  parse and execute specified program\n"},
    {"pwd", PrintDirectory, "pwd [-q[uiet]]\n"},
    {"remove", Remove, "remove [object]\n"},
    {"rewind", Rewind, "rewind filename\n"},
    {"rm", EachPath<RemoveFile>, "rm filename ...\n"},
    {"rmdir", EachPath<RemoveDirectory>, "rmdir directory ...\n"},
    {"showprocs", ShowProcedures, "showprocs\n"},
    {"sys", System, "sys command\n"},
    {"token", Token, "token string number [-l[ine]]\n"},
    {"write", Write,
     "write [-n] [[format] string] ... -- string ...\n"
     "  display formatted strings\n"
     "  -n no newline\n"
     "  -- no further formatting\n"
     "where format:\n"
     "  -d signed decimal\n"
     "  -u unsigned decimal\n"
     "  -x hexadecimal\n"
     "  -o octal\n"
     "  -b binary\n"
     "  -c ASCII\n"},
};

} // namespace

void clinitbuiltins() {
    clsetwhenhook(clwhenstatement);
    for (const Builtin &b : kBuiltins)
        claddcommand(b.name, b.handler, b.help);
    claddhelptopic(
        "misc functions - addhelp, cd, clinfo, clerror, clsymbol, eval, event, fclose, feof, fgets, "
        "fopen, fputs, fwrite, fread, fappend, getenv, help, mkdir, mknum, mkstr, mv, parse, pwd, remove, "
        "rewind, rm, rmdir, showprocs, sys, token, write\n");
    claddhelptopic("expressions - operators, texts, arrays, rec.field, $#, precedence: help expression\n");
}
