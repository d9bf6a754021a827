// The command language's input sources, lexer, compiler helpers, error raising and reports, and
// the entry points clinit and clexecute.
#include "support/base/allocate.h"
#include "support/base/exceptions.h"
#include "support/base/inputfiles.h"
#include "support/base/numbers.h"
#include "support/base/searchpath.h"
#include "support/base/trace.h"
#include "support/base/userfile.h"
#include "support/cl/cl.h"
#include "support/cl/clbuiltins.h"
#include "support/cl/clinternal.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <deque>
#include <set>
#include <memory>
#include <optional>

CLProgram *cltarget = nullptr;
CLTokenValue cltokenvalue;

namespace {

// ------------------------------------------------------------------ state

struct Source {
    std::unique_ptr<char[]> storage; // owned text of a loaded file
    const char *text = "";
    std::size_t pos = 0;
    const char *name = nullptr; // pooled
    int line = 1;
    std::size_t end = 0; // the text's length when it may hold NUL bytes (a NUL before it is refused)
    InputFileMark file;  // the file the text was read from, while it is on the include stack
};

Source current;
std::vector<Source> saved; // outer sources, newest last
int pendingNewlines = 0;
bool endDelivered = false;
int ungetStack[20];
int ungetCount = 0;
bool repeatToken = false;
int lastToken = 0;
CLTokenValue lastValue{};
bool wordMode = false;
std::vector<bool> wordModes;
bool afterLineDirective = false;
bool endSeparator = false;
bool inProcedure = false;
bool parsing = false;
CLProgram *definedProcedure = nullptr;
bool definedIsCommand = false;
CLProgram *outerTarget = nullptr;
// The procedure whose definition has just ended, while no other token has followed it: a block
// right after it on the same line is warned about (see NoteBlockAfterProcedure).
std::string endedProcedure;
std::deque<std::string> tokenTexts;
std::vector<void *> parserStacks;
// The program of the text being executed, whose outermost statements run as they are parsed; null
// while no statement may run (before its frame is made, or after the parse).
CLProgram *statementProgram = nullptr;
// A text is read twice: first only checked (its statements are compiled and thrown away, so that
// a syntax error anywhere runs nothing and memory stays that of one statement), then compiled
// again statement by statement and run.
bool checking = false;
// The lines that moreInput supplied while the text was checked, handed out again in the same order
// when it is run (moreInput asks the user, who types them once).
std::deque<std::string> moreTexts;
std::size_t moreReplayed = 0;
// The blocks open at the read position: where each `{` was read.
struct OpenBlock {
    const char *name; // pooled, or none for a text without a name
    int line;
};
std::vector<OpenBlock> openBlocks;
// The procedures the text being checked defines: read as procedure names after their definition,
// as the run will read them, though they are defined only when the run reaches them.
std::set<std::string> checkedProcedures;

// Everything of a parse in progress that executing another text would overwrite: a statement
// that runs during the parse may execute text (a command, `parse`), after which the parse goes on.
struct ParseState {
    Source current;
    std::vector<Source> saved;
    int pendingNewlines;
    bool endDelivered;
    std::vector<int> unget;
    bool repeatToken;
    int lastToken;
    CLTokenValue lastValue;
    bool wordMode;
    std::vector<bool> wordModes;
    bool afterLineDirective, endSeparator, inProcedure;
    CLProgram *definedProcedure;
    bool definedIsCommand;
    CLProgram *outerTarget;
    std::deque<std::string> tokenTexts;
    std::vector<void *> parserStacks;
    CLTokenValue tokenValue;
    CLParserGlobals parser;
    CLProgram *statementProgram;
    bool parsing;
    bool checking;
    std::deque<std::string> moreTexts;
    std::size_t moreReplayed;
    std::vector<OpenBlock> openBlocks;
    std::set<std::string> checkedProcedures;
};

CLOutputFunction outputFunction = nullptr;
CLMoreInputFunction moreInputFunction = nullptr;
CLErrorHandler errorHandler = nullptr;

struct LastError {
    std::string message;
    bool hasMessage = false;
    std::string file;
    bool hasFile = false;
    int line = 0;
    std::string command;
    bool hasCommand = false;
    std::string detail;
    bool reported = false; // given to the error handler
} lastError;

std::string commandScript; // see clsetcommandscript

bool InCommandScript(const char *file) {
    if (!file || commandScript.empty())
        return false;
    const char *slash = std::strrchr(file, '/');
    return commandScript == (slash ? slash + 1 : file);
}

std::vector<std::string> helpTopics;

const char *const kMessages[] = {
    "no error",
    "syntax error",
    "more input required",
    "command error",
    "internal command language error",
    "argument(s) needed",
    "expected integer",
    "division by zero",
    "expected variable",
    "invalid number",
    "invalid name",
    "bad argument",
    "missing terminator",
    "name is a variable",
    "not in a procedure",
    "invalid command",
    "Reference to an uninitialised variable",
    "Unknown Name",
    "subscripting scalar variable",
    "using an array as a subscript:",
    "bad element name",
    "illegal operation on type(s):",
    "file I/O error -",
    "arrays cannot be assigned to their parents/children",
};

std::string Format(const char *format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

[[noreturn]] void Unwind() {
    if (clerrormodevalue == kCLErrorIgnore && errorHandler) {
        lastError.reported = true;
        SetExceptionCode(kCommandLanguageException);
        errorHandler(kCommandLanguageException);
    }
    ThrowException(kCommandLanguageException);
}

// ------------------------------------------------------------------ characters

void ResetInput(const char *text, std::size_t end = 0) {
    current = Source();
    current.text = text;
    current.end = end;
    saved.clear();
    endedProcedure.clear();
    pendingNewlines = 0;
    endDelivered = false;
    ungetCount = 0;
    repeatToken = false;
    wordMode = false;
    wordModes.clear();
    afterLineDirective = false;
    endSeparator = false;
    openBlocks.clear();
}

[[noreturn]] void NulInLine();
[[noreturn]] void MoreInputRequired();

// The next line of more input: asked for while the text is checked, the same line again when it runs.
const char *MoreInput() {
    if (!checking)
        return moreReplayed < moreTexts.size() ? moreTexts[moreReplayed++].c_str() : nullptr;
    const char *more = nullptr;
    if (!moreInputFunction || !moreInputFunction(&more) || !more)
        return nullptr;
    moreTexts.emplace_back(more);
    return moreTexts.back().c_str();
}

int RawChar() {
    if (ungetCount)
        return ungetStack[--ungetCount];
    for (;;) {
        unsigned char c = static_cast<unsigned char>(current.text[current.pos]);
        if (c) {
            ++current.pos;
            return c;
        }
        if (current.pos < current.end)
            NulInLine();
        if (!endDelivered) {
            endDelivered = true;
            return 0;
        }
        if (!saved.empty()) {
            current = std::move(saved.back());
            saved.pop_back();
            endDelivered = false;
            continue;
        }
        if (const char *more = MoreInput()) {
            current.storage.reset();
            current.text = more;
            current.pos = 0;
            current.end = 0;
            endDelivered = false;
            continue;
        }
        MoreInputRequired();
    }
}

void Unget(int c) {
    // The character just read from the text goes back by moving the read position.
    if (ungetCount == 0 && c && current.pos > 0 &&
        static_cast<unsigned char>(current.text[current.pos - 1]) == c) {
        --current.pos;
        return;
    }
    if (ungetCount >= 20)
        clraiseerror(4, "too many ungets");
    ungetStack[ungetCount++] = c;
}

int ReadChar() {
    int c = RawChar();
    for (;;) {
        if (c == '\\') {
            int d = RawChar();
            if (d == '\n') {
                ++current.line;
                c = RawChar();
                continue;
            }
            Unget(d);
        } else if (c == '#') {
            int d = RawChar();
            if (d == '#') {
                do
                    c = RawChar();
                while (c != '\n' && c != 0);
                continue;
            }
            Unget(d);
        }
        break;
    }
    if (pendingNewlines && c) {
        current.line += pendingNewlines;
        pendingNewlines = 0;
    }
    return c;
}

// ------------------------------------------------------------------ syntax errors

[[noreturn]] void RaiseAt(const char *name, int lineNumber, std::string message);

[[noreturn]] void SyntaxError(const char *message) {
    tokenTexts.clear();
    const char *text = current.text;
    std::size_t length = std::strlen(text);
    std::size_t pos = current.pos;
    if (pos > length)
        pos = length;
    pos = pos >= static_cast<std::size_t>(ungetCount) ? pos - ungetCount : 0;
    std::size_t lineStart, lineEnd;
    if (pos > 0 && text[pos - 1] == '\n') {
        lineEnd = pos; // one past the newline
        lineStart = pos - 1;
    } else {
        lineStart = pos;
        lineEnd = pos;
        while (text[lineEnd] && text[lineEnd] != '\n')
            ++lineEnd;
        if (text[lineEnd] == '\n')
            ++lineEnd;
    }
    while (lineStart > 0 && text[lineStart - 1] != '\n')
        --lineStart;
    std::string line(text + lineStart, lineEnd - lineStart);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    RaiseAt(current.name, current.line,
            std::string(message ? message : "") + "\n" + line + std::string(pos - lineStart, ' ') + "^");
}

// A syntax error whose place is given: the last-error record names that file and line.
[[noreturn]] void RaiseAt(const char *name, int lineNumber, std::string message) {
    lastError = LastError();
    lastError.hasMessage = true;
    lastError.message = std::move(message);
    if (name) {
        lastError.hasFile = true;
        lastError.file = name;
    }
    lastError.line = lineNumber;
    lastError.hasCommand = true;
    lastError.command = "syntax";
    Unwind();
}

// The input ended and no more comes. Inside a block, the error names where the block opened.
void MoreInputRequired() {
    if (openBlocks.empty())
        clraiseerror(2);
    const OpenBlock open = openBlocks.back();
    RaiseAt(open.name, open.line,
            std::string(kMessages[2]) + ": the \"{\" of line " + std::to_string(open.line) + " is not closed");
}

[[noreturn]] void LexicalError(int number) { SyntaxError(clerrormessage(number, nullptr)); }

// A NUL byte ends no text: the line that holds it is refused (the report shows it up to the NUL).
[[noreturn]] void NulInLine() { SyntaxError(kCLNulLineText); }

// ------------------------------------------------------------------ tokens

const char *KeepText(std::string text) {
    tokenTexts.push_back(std::move(text));
    return tokenTexts.back().c_str();
}

int StringToken() {
    std::string text;
    for (;;) {
        int c = ReadChar();
        if (c == '"')
            break;
        if (c == '\n' || c == 0)
            LexicalError(12);
        if (c == '\\') {
            c = ReadChar();
            switch (c) {
            case 'n': c = '\n'; break;
            case 't': c = '\t'; break;
            case 'a': c = '\a'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'r': c = '\r'; break;
            case 'v': c = '\v'; break;
            case 0: LexicalError(12);
            default:
                if (c >= '0' && c <= '7') {
                    int value = c - '0';
                    for (int i = 0; i < 2; ++i) {
                        int d = ReadChar();
                        if (d < '0' || d > '7') {
                            Unget(d);
                            break;
                        }
                        value = value * 8 + (d - '0');
                    }
                    c = value & 0xff;
                }
                break;
            }
        }
        text += static_cast<char>(c);
    }
    cltokenvalue.text = KeepText(std::move(text));
    return 274;
}

// A literal that does not fit in 32 bits is refused by name rather than read as some other number.
[[noreturn]] void NumberTooLarge(std::string_view literal) {
    std::string message = "invalid number \"" + std::string(literal) + "\": it does not fit in 32 bits";
    SyntaxError(message.c_str());
}

int NumberToken(int first) {
    std::int32_t value = 0;
    const char *start = current.text + current.pos - 1;
    if (ungetCount == 0 && current.pos > 0 && static_cast<unsigned char>(*start) == first) {
        const char *end = start;
        bool fits = ParseNumber(start, &value, &end) != 0;
        if (end == start)
            end = start + 1;
        current.pos = static_cast<std::size_t>(end - current.text);
        if (!fits)
            NumberTooLarge(std::string_view(start, static_cast<std::size_t>(end - start)));
    } else {
        std::string digits(1, static_cast<char>(first));
        int c;
        while (std::isalnum(c = ReadChar()))
            digits += static_cast<char>(c);
        Unget(c);
        const char *end = nullptr;
        if (!ParseNumber(digits.c_str(), &value, &end))
            NumberTooLarge(std::string_view(digits.c_str(), static_cast<std::size_t>(end - digits.c_str())));
    }
    cltokenvalue.number = value;
    return 269;
}

int DollarToken(bool words) {
    if (!inProcedure)
        LexicalError(14);
    int c = ReadChar();
    if (c >= '0' && c <= '9') {
        std::int32_t n = 0;
        while (c >= '0' && c <= '9') {
            n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * 10u + static_cast<std::uint32_t>(c - '0'));
            c = ReadChar();
        }
        Unget(c);
        cltokenvalue.number = n;
        return 270;
    }
    if (c == '#')
        return 272;
    if (c == '(') {
        Unget(c);
        return 273;
    }
    if (c == '*') {
        if (words)
            return 271;
        LexicalError(6);
    }
    if (c == '$' && !words) {
        cltokenvalue.text = "$";
        return 275;
    }
    Unget(c);
    LexicalError(11);
}

int OpenParenthesis() {
    wordModes.push_back(wordMode);
    wordMode = false;
    return '(';
}

int CloseParenthesis() {
    if (!wordModes.empty()) {
        wordMode = wordModes.back();
        wordModes.pop_back();
    }
    return ')';
}

int Identifier(int first) {
    std::string name(1, static_cast<char>(first));
    int c;
    while (std::isalnum(c = ReadChar()) || c == '_')
        name += static_cast<char>(c);
    Unget(c);
    cltokenvalue.text = KeepText(name);
    if (clfindprocedure(name.c_str()) || (checking && checkedProcedures.count(name))) {
        wordMode = true;
        return 276;
    }
    if (const CLCommand *command = clfindcommand(name.c_str())) {
        if (command->tokenType == kCLCommandToken)
            wordMode = true;
        return command->tokenType;
    }
    return 275;
}

// Operator characters: c, then "=" or the doubled form.
int Operator(int c) {
    int d = ReadChar();
    auto assign = [](int op) {
        cltokenvalue.number = op;
        return 267;
    };
    switch (c) {
    case '!':
        if (d == '=')
            return 285;
        break;
    case '=':
        if (d == '=')
            return 284;
        if (d == '>')
            return 278;
        break;
    case '<':
    case '>': {
        int single = c == '<' ? 287 : 286, equal = c == '<' ? 289 : 288, shift = c == '<' ? 291 : 290;
        if (d == '=')
            return equal;
        if (d == c) {
            int e = ReadChar();
            if (e == '=')
                return assign(shift);
            Unget(e);
            return shift;
        }
        Unget(d);
        return single;
    }
    case '&':
        if (d == '&')
            return 280;
        if (d == '=')
            return assign(283);
        Unget(d);
        return 283;
    case '|':
        if (d == '|')
            return 279;
        if (d == '=')
            return assign(281);
        Unget(d);
        return 281;
    case '^':
        if (d == '=')
            return assign(282);
        Unget(d);
        return 282;
    case '+':
        if (d == '+')
            return 293;
        if (d == '=')
            return assign('+');
        break;
    case '-':
        if (d == '-')
            return 294;
        if (d == '=')
            return assign('-');
        break;
    default: // * / %
        if (d == '=')
            return assign(c);
        break;
    }
    Unget(d);
    return c;
}

int ExpressionToken(int c) {
    if (c == '\n') {
        ++pendingNewlines;
        return '\n';
    }
    if (c == '"')
        return StringToken();
    if (c >= '0' && c <= '9')
        return NumberToken(c);
    if (std::isalpha(c) || c == '_')
        return Identifier(c);
    switch (c) {
    case '$':
        return DollarToken(false);
    case '#':
        for (const char *p = "line"; *p; ++p) {
            int d = ReadChar();
            if (d != *p) {
                Unget(d);
                SyntaxError("invalid use of #");
            }
        }
        afterLineDirective = true;
        return 266;
    case '!': case '=': case '<': case '>': case '&': case '|': case '^':
    case '+': case '-': case '*': case '/': case '%':
        return Operator(c);
    case '(':
        return OpenParenthesis();
    case ')':
        return CloseParenthesis();
    default:
        return c;
    }
}

int WordToken(int c) {
    switch (c) {
    case '\n':
        ++pendingNewlines;
        wordMode = false;
        return '\n';
    case ',':
    case ';':
    case '}':
        wordMode = false;
        return c;
    case '(':
        return OpenParenthesis();
    case ')':
        return CloseParenthesis();
    case '"':
        return StringToken();
    case '$':
        return DollarToken(true);
    case '<': {
        std::string text(1, '<');
        for (;;) {
            int d = ReadChar();
            if (d == 0 || d == '\n')
                LexicalError(12);
            text += static_cast<char>(d);
            if (d == '>')
                break;
        }
        cltokenvalue.text = KeepText(std::move(text));
        return 274;
    }
    default: {
        std::string word(1, static_cast<char>(c));
        int d;
        while ((d = ReadChar()) && d != '}' && d != ')' && d != '\n' && d != '\t' && d != ';' && d != ' ')
            word += static_cast<char>(d);
        Unget(d);
        if (word == "else") {
            wordMode = false;
            return 261;
        }
        cltokenvalue.text = KeepText(std::move(word));
        return 274;
    }
    }
}

// `proc NAME {a} {...}` (a procedure written as in Tcl) is valid: the first block is the body and
// the second an ordinary block that runs at once. That block on the line of the procedure's end is
// a warning, given as the text is read; a newline or any other token between them is none.
void NoteBlockAfterProcedure(int token) {
    std::string name = std::move(endedProcedure);
    endedProcedure.clear();
    if (token != '{' || !outputFunction || !checking)
        return;
    std::string text = "warning-";
    if (current.name)
        text += std::string(current.name) + "(" + std::to_string(current.line) + ")-";
    text += "proc " + name + ": its body is the first block; the block after it on the same line is not part of " +
            name + " and runs at once (variables follow the name without braces: proc " + name + " name {...})\n";
    outputFunction(text.c_str());
}

} // namespace

// ------------------------------------------------------------------ lexer interface

int cllex() {
    if (repeatToken) {
        repeatToken = false;
        cltokenvalue = lastValue;
        return lastToken;
    }
    int c;
    do
        c = ReadChar();
    while (c == ' ' || c == '\t');
    int token;
    bool lineNumber = afterLineDirective;
    afterLineDirective = false;
    if (c == 0)
        token = 268;
    else
        token = wordMode ? WordToken(c) : ExpressionToken(c);
    if (lineNumber && token == 269)
        wordMode = true; // the file name of `#line n name` is a word
    if (!endedProcedure.empty())
        NoteBlockAfterProcedure(token);
    if (token == '{')
        openBlocks.push_back({current.name, current.line + pendingNewlines});
    else if (token == '}' && !openBlocks.empty())
        openBlocks.pop_back();
    lastToken = token;
    lastValue = cltokenvalue;
    return token;
}

void clsetwordmode(bool on) { wordMode = on; }
void clrepeattoken() { repeatToken = true; }
void clsetendseen(bool end) { endSeparator = end; }
bool clparseends() { return endSeparator && saved.empty(); }
// A line number from `#line` is kept within half the integer range, so that neither setting it nor
// counting the lines after it can overflow.
void clsetnextline(std::int32_t n) { current.line = std::clamp(n, INT32_MIN / 2, INT32_MAX / 2) - 1; }
void clsetfilename(const char *name) { current.name = AllocPoolString(name); }
const char *clinputname() { return current.name; }
int clinputline() { return current.line; }
[[noreturn]] void clsyntaxerror(const char *message) { SyntaxError(message); }

void cladddirectory(const char *name) {
    if ((traceFlags & kTraceCommandFiles) && checking)
        InfoPrintf("Adding \"%s\" to search path\n", name);
    if (FindSearchDirectory(name))
        return;
    if (AddSearchDirectoryPath(name) == 0)
        clraiseerror(22, "too many search directories");
}

void clbeginprocedure(const char *name, bool isCommand) {
    CLProgram *p;
    if (checking) {
        // Compiled to be thrown away: the procedure table changes only when the text runs.
        if (clfindvariable(name))
            clraiseerror(13, "%s", name);
        p = new CLProgram;
        p->key = strdup(name);
        p->named = true;
        if (!isCommand)
            checkedProcedures.insert(name);
    } else {
        p = cldefineprocedure(name);
        clenterprocedure(p);
    }
    definedProcedure = p;
    definedIsCommand = isCommand;
    outerTarget = cltarget;
    cltarget = p;
    inProcedure = true;
}

void clendprocedure() {
    endedProcedure = definedProcedure && definedProcedure->key ? definedProcedure->key : "";
    clemitmark();
    cltarget = outerTarget;
    inProcedure = false;
    if (checking)
        clfreeprogram(definedProcedure);
    else if (definedIsCommand)
        clremoveprocedureentry(definedProcedure);
    definedProcedure = nullptr;
}

int clinprocedure() { return inProcedure; }

void *clparsermalloc(std::size_t size) {
    void *p = std::malloc(size);
    if (p)
        parserStacks.push_back(p);
    return p;
}

void clparserfree(void *memory) {
    for (auto i = parserStacks.begin(); i != parserStacks.end(); ++i)
        if (*i == memory) {
            parserStacks.erase(i);
            break;
        }
    std::free(memory);
}

// ------------------------------------------------------------------ compiler helpers

CLInstruction *clemit(int kind) {
    if (checking) {
        // A text being checked keeps no instructions: every one is this one, which links to itself
        // so that the actions that fill in links have somewhere to write.
        static CLInstruction discarded;
        discarded.kind = kind;
        discarded.next = &discarded;
        return &discarded;
    }
    auto *ins = new CLInstruction;
    ins->kind = kind;
    ins->line = current.line;
    ins->file = current.name;
    if (cltarget->last)
        cltarget->last->next = ins;
    else
        cltarget->first = ins;
    cltarget->last = ins;
    return ins;
}

CLInstruction *clemitop(CLOperation operation) {
    CLInstruction *ins = clemit(kInsOperation);
    ins->operation = operation;
    return ins;
}

CLInstruction *clemitcontrol(CLControl control) {
    CLInstruction *ins = clemit(kInsControl);
    ins->control = control;
    return ins;
}

CLInstruction *clemitint(std::int32_t n) {
    CLInstruction *ins = clemit(kInsInteger);
    ins->integer = n;
    return ins;
}

CLInstruction *clemitstring(const char *text) {
    CLInstruction *ins = clemit(kInsString);
    if (checking)
        return ins;
    CLValue v = CLValue::Text(text);
    ins->text = v.string();
    ++ins->text->refs;
    return ins;
}

CLInstruction *clemitmark() { return clemit(kInsEndMark); }

CLInstruction *clemitconstint(std::int32_t n) {
    CLInstruction *ins = clemitcontrol(clops::PushConstant);
    clemitint(n);
    return ins;
}

CLInstruction *clemitconststring(const char *text) {
    CLInstruction *ins = clemitcontrol(clops::PushConstant);
    clemitstring(text);
    return ins;
}

CLInstruction *clemitlinks(CLControl control, int count) {
    CLInstruction *ins = clemitcontrol(control);
    for (int i = 0; i < count; ++i)
        clemit(kInsLink);
    return ins;
}

void clillegallocation() { clraiseerror(4, "reading illegal location"); }

void cllink(CLInstruction *control, int slot, CLInstruction *target) {
    if (checking)
        return;
    CLInstruction *ins = control;
    for (int i = 0; i < slot && ins; ++i)
        ins = ins->next;
    if (!ins || ins->kind != kInsLink)
        clillegallocation();
    ins->link = target;
}

// ------------------------------------------------------------------ errors

const char *clerrormessage(int number, const char *detail) {
    static std::string buffer;
    const char *message = number >= 0 && number < static_cast<int>(sizeof kMessages / sizeof kMessages[0])
                              ? kMessages[number]
                              : "unknown error";
    if (!detail)
        return message;
    buffer = std::string(message) + " " + detail;
    return buffer.c_str();
}

namespace {
[[noreturn]] void RaiseText(std::string message) {
    lastError = LastError();
    lastError.hasMessage = true;
    lastError.message = std::move(message);
    if (clcurrentins && !parsing) {
        if (clcurrentins->file) {
            lastError.hasFile = true;
            lastError.file = clcurrentins->file;
        }
        lastError.line = clcurrentins->line;
    } else if (parsing && current.name) {
        lastError.hasFile = true;
        lastError.file = current.name;
        lastError.line = current.line;
    }
    if (const char *command = clcurrentcommand()) {
        lastError.hasCommand = true;
        lastError.command = command;
    }
    lastError.detail = clcalltracetext();
    if (lastError.hasFile && InCommandScript(lastError.file.c_str())) {
        const CLCallFrame *call = clframes;
        while (call && !(call->named && !InCommandScript(call->file)))
            call = call->previous;
        if (call) {
            lastError.hasCommand = true;
            lastError.command = call->name;
            lastError.hasFile = call->file != nullptr;
            lastError.file = call->file ? call->file : "";
            lastError.line = call->line;
            lastError.detail = clcalltracetext(call->previous);
        }
    }
    if (lastError.detail.size() > 2047)
        lastError.detail.resize(2047);
    Unwind();
}
} // namespace

void clraise(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = Format(format, args);
    va_end(args);
    RaiseText(std::move(message));
}

void clraiseerror(int number, const char *detailFormat, ...) {
    if (!detailFormat)
        RaiseText(clerrormessage(number, nullptr));
    va_list args;
    va_start(args, detailFormat);
    std::string detail = Format(detailFormat, args);
    va_end(args);
    RaiseText(clerrormessage(number, detail.c_str()));
}

std::string clerrorreport() {
    std::string text;
    if (lastError.hasCommand)
        text += lastError.command + " ";
    text += "error-";
    if (lastError.hasFile)
        text += lastError.file + "(" + std::to_string(lastError.line) + ")-";
    text += lastError.hasMessage ? lastError.message : "<no message>";
    text += "\n";
    text += lastError.detail;
    return text;
}

int clcopytext(const std::string &text, char *buffer, std::size_t size) {
    if (size == 0)
        return 0;
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int clerrorreport(char *buffer, std::size_t size) { return clcopytext(clerrorreport(), buffer, size); }

void clsetcommandscript(const char *name) { commandScript = name ? name : ""; }

const char *cllasterrormessage() { return lastError.hasMessage ? lastError.message.c_str() : nullptr; }
const char *cllasterrorfile() { return lastError.hasFile ? lastError.file.c_str() : nullptr; }
int cllasterrorline() { return lastError.line; }
const char *cllasterrorcommand() { return lastError.hasCommand ? lastError.command.c_str() : nullptr; }
const char *cllasterrordetail() { return lastError.detail.c_str(); }
int cllasterrorreported() { return lastError.reported ? 1 : 0; }

// ------------------------------------------------------------------ help topics and output

void claddhelptopic(const char *topic) {
    if (topic && helpTopics.size() < static_cast<std::size_t>(kCLMaxHelpTopics))
        helpTopics.emplace_back(topic);
}
int clhelptopiccount() { return static_cast<int>(helpTopics.size()); }
const char *clhelptopic(int index) {
    return index >= 0 && index < clhelptopiccount() ? helpTopics[static_cast<std::size_t>(index)].c_str() : nullptr;
}

int cloutput(const char *text) { return outputFunction && text ? outputFunction(text) : 0; }

int cloutputf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    return cloutput(text.c_str());
}

// ------------------------------------------------------------------ files

void clloadtext(std::string text, const char *name) {
    if (saved.size() >= static_cast<std::size_t>(kCLMaxIncludeDepth))
        clraiseerror(22, "include nesting too deep");
    auto storage = std::make_unique<char[]>(text.size() + 2);
    std::memcpy(storage.get(), text.data(), text.size());
    storage[text.size()] = '\n';
    storage[text.size() + 1] = '\0';
    current.line += pendingNewlines;
    pendingNewlines = 0;
    saved.push_back(std::move(current));
    current = Source();
    current.text = storage.get();
    current.end = text.size() + 1;
    current.storage = std::move(storage);
    current.name = name ? AllocPoolString(name) : nullptr;
    endDelivered = false;
}

void clincludefile(const char *name) {
    if (saved.size() >= static_cast<std::size_t>(kCLMaxIncludeDepth))
        clraiseerror(22, "include nesting too deep");
    // Only a regular file is read: a named pipe would wait for a writer and a device read without end.
    std::string path = FindUserFileOnSearchPath(name);
    if (path.empty())
        clraiseerror(22, "cannot open \"%s\" for reading", name);
    if ((traceFlags & kTraceCommandFiles) && checking)
        InfoPrintf("Opening file \"%s\"\n", path.c_str());
    std::string text, why;
    if (!ReadUserFile(path, text, why))
        clraiseerror(22, "cannot open \"%s\" for reading: %s", name, why.c_str());
    // A carriage return before a newline is dropped, so files written on other hosts run unchanged.
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            clean += text[i];
    clloadtext(std::move(clean), path.c_str());
    // Until its text has been read to the end, no command of the run writes over the file.
    current.file = InputFileMark(path, "script file");
}

// ------------------------------------------------------------------ entry points

void clinit(CLOutputFunction output, CLMoreInputFunction moreInput, CLErrorHandler handler) {
    static bool initialised = false;
    outputFunction = output;
    moreInputFunction = moreInput;
    errorHandler = handler;
    clmakeinterruptevent();
    clglobalscope();
    if (initialised)
        return;
    initialised = true;
    claddtoken("proc", 262, nullptr, "proc name [variable ...] {statement}\n");
    claddtoken("if", 257, nullptr, "if (condition) statement [else statement]\n");
    claddtoken("else", 261, nullptr, "");
    claddtoken("while", 259, nullptr, "while (condition) statement\n");
    claddtoken("when", 258, nullptr, "when (expression) [variable ...] {statement}\n");
    claddtoken("for", 260, nullptr, "for ([expression]; condition; [expression]) statement\n");
    claddtoken("include", 264, nullptr, "include filename\n");
    claddtoken("directory", 265, nullptr, "directory pathname\n");
    claddtoken("#line", 266, nullptr, "#line linenumber filename\n");
    claddhelptopic("command language constructs - proc, if, else, while, when, for, include, directory, #line\n");
    clinitbuiltins();
    clinstallregexerrors();
}

namespace {
int Execute(const char *text, std::size_t end, std::int32_t *result);
}

int clexecute(const char *text, std::int32_t *result) { return text ? Execute(text, 0, result) : 1; }

int clexecute(std::string_view text, std::int32_t *result) {
    std::string copy(text);
    return Execute(copy.c_str(), copy.find('\0') == std::string::npos ? 0 : copy.size(), result);
}

void clstatementcomplete() {
    CLProgram *program = statementProgram;
    if (!program || cltarget != program)
        return;
    clemitmark();
    // At the outermost level the parser holds no token text but those of the lookahead and the
    // token before it, which a syntax error may name: older texts go.
    while (tokenTexts.size() > 2)
        tokenTexts.pop_front();
    if (checking) {
        clfreeinstructions(program);
        return;
    }
    // While it runs, its errors are the statement's (file and line of its instructions), not the
    // parse's.
    parsing = false;
    clrun(program->first);
    parsing = true;
    clcurrentins = nullptr;
    clfreeinstructions(program);
}

namespace {
ParseState SaveParse() {
    ParseState state{std::move(current), std::move(saved), pendingNewlines, endDelivered,
                     std::vector<int>(ungetStack, ungetStack + ungetCount), repeatToken, lastToken, lastValue,
                     wordMode, std::move(wordModes), afterLineDirective, endSeparator, inProcedure,
                     definedProcedure, definedIsCommand, outerTarget, std::move(tokenTexts),
                     std::move(parserStacks), cltokenvalue, clsaveparserglobals(), statementProgram, parsing,
                     checking, std::move(moreTexts), moreReplayed, std::move(openBlocks),
                     std::move(checkedProcedures)};
    checkedProcedures.clear();
    moreTexts.clear();
    moreReplayed = 0;
    openBlocks.clear();
    current = Source();
    saved.clear();
    wordModes.clear();
    tokenTexts.clear();
    parserStacks.clear();
    return state;
}

void RestoreParse(ParseState &state) {
    current = std::move(state.current);
    saved = std::move(state.saved);
    pendingNewlines = state.pendingNewlines;
    endDelivered = state.endDelivered;
    ungetCount = static_cast<int>(state.unget.size());
    std::copy(state.unget.begin(), state.unget.end(), ungetStack);
    repeatToken = state.repeatToken;
    lastToken = state.lastToken;
    lastValue = state.lastValue;
    wordMode = state.wordMode;
    wordModes = std::move(state.wordModes);
    afterLineDirective = state.afterLineDirective;
    endSeparator = state.endSeparator;
    inProcedure = state.inProcedure;
    definedProcedure = state.definedProcedure;
    definedIsCommand = state.definedIsCommand;
    outerTarget = state.outerTarget;
    tokenTexts = std::move(state.tokenTexts);
    parserStacks = std::move(state.parserStacks);
    cltokenvalue = state.tokenValue;
    clrestoreparserglobals(state.parser);
    statementProgram = state.statementProgram;
    parsing = state.parsing;
    checking = state.checking;
    moreTexts = std::move(state.moreTexts);
    moreReplayed = state.moreReplayed;
    openBlocks = std::move(state.openBlocks);
    checkedProcedures = std::move(state.checkedProcedures);
}

int Execute(const char *text, std::size_t end, std::int32_t *result) {
    // An interrupt is raised inside the text's run, never before: a host's caller gets 0 back.
    clenterexecute();
    CLCallFrame *savedFrames = clframes;
    CLTable *savedLocal = cllocalscope();
    CLInstruction *savedInstruction = clcurrentins;
    CLProgram *savedTarget = cltarget;
    const char *savedCommand = clcurrentcommand();
    clsetcurrentcommand(nullptr);
    clframes = nullptr;
    clcurrentins = nullptr;
    makelocalscope(nullptr);
    // Executed by a statement that runs while its own text is parsed: that parse goes on afterwards.
    std::optional<ParseState> outer;
    if (statementProgram)
        outer.emplace(SaveParse());
    statementProgram = nullptr;
    ResetInput(text, end);
    inProcedure = false;
    definedProcedure = nullptr;
    lastError = LastError();
    auto *program = new CLProgram;
    std::int32_t value = 0;
    moreTexts.clear();
    moreReplayed = 0;
    int code = GuardedRegion([&] {
        cltarget = program;
        // The whole text is checked first: a syntax error anywhere runs none of it.
        statementProgram = program;
        parsing = true;
        checking = true;
        clparse();
        checking = false;
        checkedProcedures.clear();
        ResetInput(text, end);
        tokenTexts.clear();
        clfreeinstructions(program);
        // The frame comes first: each statement of the outermost level runs once it is parsed.
        clcreateframe();
        clpushcall(nullptr);
        statementProgram = program;
        parsing = true;
        clparse();
        parsing = false;
        statementProgram = nullptr;
        tokenTexts.clear();
        clemitmark();
        clrun(program->first);
        value = clpeekinteger();
        clpopcall(false);
    });
    parsing = false;
    const bool failedWhileChecking = checking;
    checking = false;
    checkedProcedures.clear();
    moreTexts.clear();
    moreReplayed = 0;
    statementProgram = nullptr;
    tokenTexts.clear();
    if (code) {
        for (void *p : parserStacks)
            std::free(p);
        parserStacks.clear();
        if (definedProcedure) {
            cltarget = outerTarget;
            if (failedWhileChecking)
                clfreeprogram(definedProcedure);
            else
                clremoveprocedureentry(definedProcedure);
            definedProcedure = nullptr;
        }
        inProcedure = false;
        clfreeframes(nullptr);
        value = 0;
    }
    // The text's input is finished with: a loaded file's text goes now.
    ResetInput("");
    if (outer)
        RestoreParse(*outer);
    clfreeprogram(program);
    cltarget = savedTarget;
    clframes = savedFrames;
    makelocalscope(savedLocal);
    clcurrentins = savedInstruction;
    clsetcurrentcommand(savedCommand);
    clleavedepth();
    if (code && code != kCommandLanguageException)
        ThrowException(code);
    if (result)
        *result = value;
    return code ? 0 : 1;
}
} // namespace
