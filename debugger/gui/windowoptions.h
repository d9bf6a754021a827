// The window settings record: what the `window` command, the window managers and the windows hand
// each other, and what session and defaults files are made of. SessionFile is the output file both
// kinds of file are written through.
#pragma once

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// ---- Window kinds

inline constexpr int kKindCommand = 1, kKindMemory = 2, kKindCode = 3, kKindSymbol = 4, kKindRegister = 5,
                     kKindTarget = 6, kKindTask = 7, kKindProfile = 8, kKindTrace = 9, kKindTraceGen = 10,
                     kKindVariable = 11, kKindEvent = 12, kKindExecution = 13, kKindCallstack = 14,
                     kKindContext = 15, kKindBanner = 16, kKindMap = 17;

struct WindowKind {
    int kind;
    const char *word; // the word of the `window` command and of the files; none for 15 and 16
    const char *name; // the kind name a window's settings carry
    int width;        // the manager's default size; -1 where the kind has none
    int height;
};

// The kind's row, or none for a number that is no kind.
const WindowKind *FindWindowKind(int kind);

// ---- SessionFile

// An output file of session or defaults lines. Every failure raises kGuiFileFailed.
class SessionFile {
  public:
    // Opens the path with the stdio mode ("w" for defaults, "a" for sessions).
    SessionFile(const std::string &path, const char *mode);
    // Closes the file when it is still open; a failure here is not reported.
    ~SessionFile();
    SessionFile(const SessionFile &) = delete;
    SessionFile &operator=(const SessionFile &) = delete;

    // Nothing when closed. The text reaches the file at once; a short write closes the file and
    // raises. Traced under the windows trace bit.
    void Write(std::string_view text);
    // Closes an open file; a failing close raises.
    void Close();

    std::FILE *file = nullptr;
};

// The statements of a session file's text, split as the command language reads them: one a line,
// a line that leaves a brace open joined with the next ones until it is closed, a line ended by a
// backslash joined with the next. A string ends at the end of its line at the latest, a "##"
// comment runs to the end of its line and is left out, and so are lines with nothing else.
std::vector<std::string> SplitSessionStatements(std::string_view text);
// The same with the line each statement begins on. A line that opens a brace the rest of the text
// never closes is handed on alone, marked unclosed (it cannot run), and the split goes on after it.
struct SessionStatement {
    std::string text;
    int line = 0;
    bool unclosed = false;
    bool operator==(const SessionStatement &) const = default;
};
std::vector<SessionStatement> SplitSessionStatementsAt(std::string_view text);
// The statements of a session file. None when it cannot be read (what is not a regular file is
// not read at all), with the reason in why when given.
std::optional<std::vector<SessionStatement>> SessionStatements(const std::string &path, std::string *why = nullptr);
// A name of the kind session files give their spaces, programs, events and windows: lower-case
// letters, '_' and a number ("wnd_3").
bool IsSessionName(std::string_view name);
// The session name a statement gives a value to ("wnd_3" of "wnd_3 = window task"), else empty.
std::string SessionAssignedName(const std::string &statement);
// The ids of the spaces a session file builds: its "space_<id> = ..." lines.
std::set<int> SessionSpaceIds(const std::string &path);

// ---- WindowOptions

class WindowOptions {
  public:
    WindowOptions() { Reset(); }

    // Every field to its reset value; the colours are the application's current ones.
    void Reset();

    // "x,y" or "xXy": both parts must begin with a decimal digit. 1 with x and y stored; 0 when a
    // part is missing or does not begin with a digit (x may then be stored alone).
    int ParsePosition(std::string_view text);
    // The same for width and height.
    int ParseSize(std::string_view text);

    // The geometry held to the screen (nothing while its size is not known): a size no larger than
    // the screen, a position that keeps the window, as large as it is or will be, on the screen.
    void HoldToScreen();

    // The window line ("window code -default ..." in defaults mode, else "wnd_3 = window code ..."),
    // ended by a newline; none for a kind without a word.
    std::optional<std::string> FormatWindowLine(int defaultsMode) const;
    // "window (wnd_3) -data ..." with the contents settings, ended by a newline; none when the
    // record has none.
    std::optional<std::string> FormatDataLine() const;
    // The window line (unless dataOnly) and, outside defaults mode, the data line, written in turn.
    // Any failure raises kGuiSessionWriteFailed.
    void WriteSession(SessionFile &file, int defaultsMode) const;

    int dataOnly = 0;
    int x = -1, y = -1, width = -1, height = -1;
    // Set when the position was given (by a session or the user) rather than taken from the
    // defaults: the window goes exactly there, not cascaded off a window standing at that point.
    // Never parsed or written.
    int placed = 0;
    int textColour[3] = {0, 0, 0};
    int backgroundColour[3] = {0, 0, 0};
    int id = 0;
    int owner = 0;
    int kind = 0;
    std::string kindName; // at most 39 characters
    int format = 0;       // 1 bin, 2 hex, 3 oct, 4 dec, 5 unsign, 6 ascii, 7 rtos
    int updateOn = 0;     // 1 fixed, 2 event, 3 thistask, 4 changetask, 5 taskwindow
    int space = -1, task = -1, program = -1;
    std::string address; // at most 255 characters
    std::string scope;   // at most 543 characters
    int frame = -1;
    std::string file; // whole, as a session gives it
    int currentLine = 0;
    // The data context chooser's choices; never parsed or written.
    int ctxFollow = 0, ctxFollowAllowed = 0, ctxProgram = 0, ctxTask = 0, ctxLocation = 0, ctxFrame = 0,
        ctxAddress = 0;
    int intType = 0; // 1 char ... 9 statement
    int column = 0, line = 0;
    int instructions = 0;
    std::string variable; // whole, as a session gives it
    int elements = 0;
    std::string traceFile; // whole, as a session gives it
    int showStatements = 0;
    int fromSelect = -1, toSelect = -1;
    std::string traceBufferLocation; // at most 255 characters
    int traceBufferSize = -1;
    int recordFroms = 0, recordTos = 0, stallForTrace = 0;
    int traceFullAction = -1;
    std::string profileFile; // at most 511 characters
    std::optional<std::string> cmd;
    int replace = 0, disable = 0;
    std::string group; // at most 255 characters

  private:
    struct Fresh {};
    explicit WindowOptions(Fresh) {}
};
