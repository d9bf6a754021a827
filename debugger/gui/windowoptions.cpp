#include "debugger/gui/windowoptions.h"

#include <algorithm>
#include <iterator>

#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guitext.h"
#include "debugger/engine/textformat.h"
#include "debugger/gui/gw/gw.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"
#include "support/base/userfile.h"

namespace {

constexpr WindowKind kKinds[] = {
    {kKindCommand, "command", "command", -1, -1},     {kKindMemory, "memory", "memory", 520, 290},
    {kKindCode, "code", "code", 500, 650},             {kKindSymbol, "symbol", "symbol", 500, 450},
    {kKindRegister, "register", "register", 310, 300}, {kKindTarget, "target", "target", 450, 400},
    {kKindTask, "task", "task", 450, 400},             {kKindProfile, "profile", "profile", 625, 620},
    {kKindTrace, "trace", "trace", 550, 700},          {kKindTraceGen, "tracegen", "tracegen", 445, 405},
    {kKindVariable, "variable", "variable", 450, 350}, {kKindEvent, "event", "event", 580, 562},
    {kKindExecution, "execution", "execution", 430, 490},
    {kKindCallstack, "callstack", "callstack", 500, 220},
    {kKindContext, nullptr, "context", 290, 420},      {kKindBanner, nullptr, "banner", -1, -1},
    {kKindMap, "map", "map", 500, 375},
};

// The two numbers of a position or size text: "a,b" or "axb".
int ParsePair(std::string_view text, int &first, int &second) {
    std::size_t split = text.find_first_of("x,");
    if (split == text.npos)
        return 0;
    std::string_view a = text.substr(0, split);
    std::string_view b = text.substr(split + 1);
    b = b.substr(0, std::min(b.size(), b.find(' ')));
    if (a.empty() || !guitext::IsDigit(a[0]))
        return 0;
    first = guitext::Decimal(a);
    if (b.empty() || !guitext::IsDigit(b[0]))
        return 0;
    second = guitext::Decimal(b);
    return 1;
}

// A text value of a data line as one word of the command language: bare when it reads back so,
// else quoted.
std::string Word(const std::string &text) { return QuoteCommandWord(text); }

} // namespace

const WindowKind *FindWindowKind(int kind) {
    for (const WindowKind &row : kKinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

// ---- SessionFile

SessionFile::SessionFile(const std::string &path, const char *mode) {
    file = std::fopen(path.c_str(), mode);
    if (!file)
        ThrowException(kGuiFileFailed);
}

SessionFile::~SessionFile() {
    if (file)
        std::fclose(file);
}

void SessionFile::Write(std::string_view text) {
    if (!file)
        return;
    if (traceFlags & kTraceWindows)
        InfoPrintf("%.*s", static_cast<int>(text.size()), text.data());
    // Flushed at once, so a full device fails the write that filled it rather than the close.
    std::size_t written = std::fwrite(text.data(), 1, text.size(), file);
    if (written < text.size() || std::fflush(file) != 0) {
        std::fclose(file);
        file = nullptr;
        ThrowException(kGuiFileFailed);
    }
}

void SessionFile::Close() {
    if (!file)
        return;
    int failed = std::fclose(file);
    file = nullptr;
    if (failed)
        ThrowException(kGuiFileFailed);
}

// ---- WindowOptions

void WindowOptions::Reset() {
    *this = WindowOptions(Fresh{});
    std::copy(std::begin(gwApplication.textColour), std::end(gwApplication.textColour), textColour);
    std::copy(std::begin(gwApplication.backgroundColour), std::end(gwApplication.backgroundColour),
              backgroundColour);
}

int WindowOptions::ParsePosition(std::string_view text) { return ParsePair(text, x, y); }

int WindowOptions::ParseSize(std::string_view text) { return ParsePair(text, width, height); }

void WindowOptions::HoldToScreen() {
    const int screenWidth = gwApplication.screenWidth, screenHeight = gwApplication.screenHeight;
    if (screenWidth <= 0 || screenHeight <= 0)
        return;
    if (width != -1)
        width = std::clamp(width, 0, screenWidth);
    if (height != -1)
        height = std::clamp(height, 0, screenHeight);
    // A position without a size keeps at least the window's corner on the screen.
    if (x != -1)
        x = std::clamp(x, 0, screenWidth - std::max(width, 1));
    if (y != -1)
        y = std::clamp(y, 0, screenHeight - std::max(height, 1));
}

std::optional<std::string> WindowOptions::FormatWindowLine(int defaultsMode) const {
    const WindowKind *row = FindWindowKind(kind);
    if (!row || !row->word)
        return std::nullopt;
    std::string line = defaultsMode ? std::string("window ") : FormatText("wnd_%d = window ", id);
    line += row->word;
    if (defaultsMode)
        line += " -default";
    if (x != -1 && y != -1)
        line += FormatText(" -position %d,%d", x, y);
    if (width != -1 && height != -1)
        line += FormatText(" -size %dx%d", width, height);
    if (!defaultsMode) {
        if (owner > 0)
            line += FormatText(" -owner (wnd_%d)", owner);
        else if (space != -1)
            line += FormatText(" -space (space_%d)", space);
    }
    return line + "\n";
}

std::optional<std::string> WindowOptions::FormatDataLine() const {
    static const char *const kFormats[] = {"bin", "hex", "oct", "dec", "unsign", "ascii", "rtos"};
    static const char *const kIntTypes[] = {"char",   "short", "long",  "longlong", "float",
                                            "double", "instr", "string", "statement"};
    static const char *const kUpdateOns[] = {"fixed", "event", "thistask", "changetask", "taskwindow"};
    std::string data;
    if (program != -1)
        data += FormatText(" -program (prog_%d)", program);
    if (!file.empty())
        data += " -file " + Word(file);
    if (!variable.empty())
        data += " -variable " + Word(variable);
    if (format >= 1 && format <= 7)
        data += std::string(" -format ") + kFormats[format - 1];
    if (!group.empty())
        data += " -group " + Word(group);
    if (intType >= 1 && intType <= 9)
        data += std::string(" -inttype ") + kIntTypes[intType - 1];
    if (column > 0)
        data += FormatText(" -column %d", column);
    if (line > 0)
        data += FormatText(" -line %d", line);
    if (!address.empty())
        data += " -address " + Word(address);
    if (currentLine > 0)
        data += FormatText(" -currentline %d", currentLine);
    if (instructions)
        data += " -instructions";
    if (updateOn >= 1 && updateOn <= 5)
        data += std::string(" -updateon ") + kUpdateOns[updateOn - 1];
    if (elements > 0)
        data += FormatText(" -elements %d", elements);
    if (frame >= 0)
        data += FormatText(" -frame %d", frame);
    if (!scope.empty()) {
        // The language reads a scope in angle brackets as one word, blanks and all.
        bool bracketed = scope.front() == '<' && scope.back() == '>';
        data += " -scope " + (bracketed ? scope : Word(scope));
    }
    if (showStatements)
        data += " -showstatements";
    if (recordFroms)
        data += " -recordfroms";
    if (recordTos)
        data += " -recordtos";
    if (stallForTrace)
        data += " -stallfortrace";
    if (traceFullAction != -1)
        data += FormatText(" -tracefullaction %d", traceFullAction);
    if (!traceBufferLocation.empty())
        data += " -tracebufferlocation " + Word(traceBufferLocation);
    if (traceBufferSize != -1)
        data += FormatText(" -tracebuffersize %d", traceBufferSize);
    if (!profileFile.empty())
        data += " -profilefile " + Word(profileFile);
    if (!traceFile.empty())
        data += " -tracefile " + Word(traceFile);
    if (replace)
        data += " -replace";
    if (disable)
        data += " -disable";
    if (cmd) {
        // Carriage returns are left out; the rest is quoted so that the language reads the same
        // text back (backslash, double quote and newline escaped, a newline as \n).
        std::string text;
        std::copy_if(cmd->begin(), cmd->end(), std::back_inserter(text), [](char c) { return c != '\r'; });
        data += " -cmd " + QuoteCommandString(text);
    }
    if (data.empty())
        return std::nullopt;
    return FormatText("window (wnd_%d) -data", id) + data + "\n";
}

std::vector<SessionStatement> SplitSessionStatementsAt(std::string_view text) {
    std::vector<SessionStatement> statements;
    const std::size_t size = text.size();
    std::size_t i = 0;
    int line = 1;
    while (i < size) {
        // One pass from a statement's first line: it ends at a line that leaves no brace open. A
        // brace still open at the end of the text is a statement that never ends: its first line
        // alone is handed on, marked, and the split goes on from the line after it, so that one
        // stray '{' costs its line and not every statement after it.
        std::string statement;
        int depth = 0;
        bool quoted = false;
        const std::size_t firstAt = i;
        const int firstLine = line;
        std::size_t firstLineEnd = std::string_view::npos;
        int lines = 0; // newlines passed since firstLine
        bool ended = false;
        for (; i < size; ++i) {
            char c = text[i];
            char next = i + 1 < size ? text[i + 1] : '\0';
            // A carriage return before a newline is dropped, as the language drops it from a file.
            if (c == '\r' && next == '\n')
                continue;
            // A backslash before the end of a line joins the next line to it, inside a string too.
            if (c == '\\' && next == '\n') {
                statement += "\\\n";
                ++i;
                if (firstLineEnd == std::string_view::npos)
                    firstLineEnd = i;
                ++lines;
                continue;
            }
            // "##" starts a comment that runs to the end of the line, wherever it stands: no statement.
            if (c == '#' && next == '#') {
                while (i + 1 < size && text[i + 1] != '\n')
                    ++i;
                continue;
            }
            if (c == '\n') {
                if (firstLineEnd == std::string_view::npos)
                    firstLineEnd = i;
                ++lines;
                // A string ends at the end of its line (the language reports it unterminated there).
                quoted = false;
                if (depth == 0) {
                    ++i;
                    ended = true;
                    break;
                }
                statement += c;
                continue;
            }
            statement += c;
            if (quoted) {
                // An escape takes the next character, unless that starts a comment or ends the line.
                if (c == '\\' && next != '\0' && next != '\n' && next != '\r' &&
                    !(next == '#' && i + 2 < size && text[i + 2] == '#')) {
                    statement += next;
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && depth > 0) {
                --depth;
            }
        }
        if (!ended && depth > 0) {
            // Never closed: the first line alone, without its comment, and on from the next line.
            std::size_t stop = firstLineEnd == std::string_view::npos ? size : firstLineEnd;
            std::string head(text.substr(firstAt, stop - firstAt));
            head = head.substr(0, head.find("##"));
            while (!head.empty() && (head.back() == '\r' || head.back() == '\\'))
                head.pop_back();
            // A first line with nothing but a joining backslash hands on nothing: the split goes on
            // from the line holding the brace, which is reported in its turn.
            if (head.find_first_not_of(" \t") != std::string::npos)
                statements.push_back({head, firstLine, true});
            i = stop == size ? size : stop + 1;
            line = firstLine + 1;
            continue;
        }
        if (statement.find_first_not_of(" \t\n") != std::string::npos)
            statements.push_back({statement, firstLine, false});
        line = firstLine + lines;
    }
    return statements;
}

std::vector<std::string> SplitSessionStatements(std::string_view text) {
    std::vector<std::string> statements;
    for (SessionStatement &statement : SplitSessionStatementsAt(text))
        statements.push_back(std::move(statement.text));
    return statements;
}

std::optional<std::vector<SessionStatement>> SessionStatements(const std::string &path, std::string *why) {
    std::string text, refused;
    if (!ReadUserFile(path, text, refused)) {
        if (why)
            *why = refused;
        return std::nullopt;
    }
    return SplitSessionStatementsAt(text);
}

bool IsSessionName(std::string_view name) {
    std::size_t digits = name.rfind('_');
    return digits != std::string_view::npos && digits > 0 && digits + 1 < name.size() &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == digits &&
           name.find_first_not_of("0123456789", digits + 1) == std::string_view::npos;
}

std::string SessionAssignedName(const std::string &statement) {
    std::size_t end = statement.find(" = ");
    if (end == std::string::npos || !IsSessionName(std::string_view(statement).substr(0, end)))
        return {};
    return statement.substr(0, end);
}

std::set<int> SessionSpaceIds(const std::string &path) {
    std::set<int> ids;
    for (const SessionStatement &statement : SessionStatements(path).value_or(std::vector<SessionStatement>{})) {
        std::string name = statement.unclosed ? std::string() : SessionAssignedName(statement.text);
        if (name.rfind("space_", 0) == 0)
            ids.insert(guitext::Decimal(std::string_view(name).substr(6)));
    }
    return ids;
}

void WindowOptions::WriteSession(SessionFile &out, int defaultsMode) const {
    auto write = [&](const std::optional<std::string> &line) {
        if (line && GuardedRegion([&] { out.Write(*line); }) != 0)
            ThrowException(kGuiSessionWriteFailed);
    };
    if (!dataOnly)
        write(FormatWindowLine(defaultsMode));
    if (!defaultsMode)
        write(FormatDataLine());
}
