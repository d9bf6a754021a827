/*
 * Helpers for the debugger's windows, in two groups. Some send commands through cmdManager and
 * read the reply: quitting, extending the search path, reading or setting the context's space, and
 * describing bytes as text. The others check file names and write a window's contents, reporting a
 * failure in a message on the window concerned. Results differ in sense from one helper to
 * another, so check each before relying on it.
 */
#include "debugger/windows/routines.h"

#include <cerrno>
#include <cstring>

#include "debugger/engine/textformat.h"
#include "debugger/engine/userfiles.h"
#include "debugger/gui/cmdmanager.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"
#include "support/base/stringops.h"

namespace {

// Caps the description as bytes are added; the expression and pointer in front count towards it
// but are not cut themselves.
constexpr std::size_t kDescriptionLimit = 255;

// The second blank-separated word of the line, empty when it has none.
std::string SecondWord(const std::string &line) {
    // Each step passes npos on, so a line that runs out early ends in the one test below. "0x1000
    // 41 A" gives "41".
    std::size_t first = line.find_first_not_of(' ');
    std::size_t gap = first == std::string::npos ? first : line.find(' ', first);
    std::size_t second = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
    if (second == std::string::npos)
        return {};
    std::size_t end = line.find(' ', second);
    return line.substr(second, end == std::string::npos ? std::string::npos : end - second);
}

} // namespace

void QuitDebuggerRoutine() {
    // The guard keeps a failing quit command from stopping the termination that follows.
    GuardedRegion([] { cmdManager.Submit(0, "quit"); });
    gwApplication.Terminate(0);
}

// Returns 1 also when the directory is already on the path, without adding it twice. Both sides of
// the comparison are cut at the first newline, because reply lines may carry one.
int AddSearchDirectory(const char *directory) {
    if (!directory)
        return 0;
    std::string wanted = directory;
    wanted = wanted.substr(0, wanted.find('\n'));
    CommandOutput output;
    if (!cmdManager.Request(0, "searchpath", output, 1))
        return 0;
    for (const std::string &line : output.lines)
        if (line.substr(0, line.find('\n')) == wanted)
            return 1;
    // The whole directory, as one word: a cut path would name another directory.
    return cmdManager.Submit(0, FormatText("%s %s", "directory", QuoteCommandWord(wanted).c_str())) ? 1 : 0;
}

// Reads the space id and then makes that space the context explicitly. The result is -1 if either
// step raises a failure, even when the id had been read.
int GetContextSpace() {
    int id = -1;
    int failed = GuardedRegion([&] {
        CommandOutput output;
        if (cmdManager.Request(0, "write (spaceid)", output, 1) && !output.lines.empty())
            id = ParseDecimal(output.lines[0].c_str());
        if (id != -1)
            cmdManager.Submit(0, FormatText("context -s %d", id));
    });
    return failed ? -1 : id;
}

int SetContextSpace(int id) {
    // -1 stands for no space, so there is nothing to set and this counts as success.
    if (id == -1)
        return 1;
    CommandOutput output;
    return cmdManager.Request(0, FormatText("context -s %d", id), output, 1);
}

// For expression "p" and three bytes the text is "p: 41 42 43", or with dereference "p: 0x2000=>
// 41 42 43", where the pointer's value becomes the start address. A result of 0 can leave just the
// beginning in text, so callers should use it only after 1.
int MemManager::DescribeBytes(int windowId, const char *expression, int count, std::string &text,
                              int dereference) {
    if (!expression || count < 1)
        return 0;
    text = std::string(expression) + ": ";
    std::string start = expression;
    CommandOutput output;
    if (dereference) {
        if (!cmdManager.Request(windowId, FormatText("%s (%s)", "display", expression), output, 1) ||
            output.lines.empty())
            return 0;
        std::string pointer = SecondWord(output.lines[0]);
        if (pointer.empty())
            return 0;
        text += pointer + "=> ";
        start = pointer;
        output.Clear();
    }
    if (!cmdManager.Request(windowId, FormatText("%s (%s) %d -c", "display", start.c_str(), count), output,
                            1))
        return 0;
    for (const std::string &line : output.lines) {
        std::string word = SecondWord(line);
        if (word.empty())
            continue;
        // No blank is added after ": " or "=> ", which end in one. The text is never empty here,
        // so back() is valid.
        std::string piece = (text.back() == ' ' ? "" : " ") + word;
        // Stops before a byte that would pass 255 characters, so no byte is shown in part.
        if (text.size() + piece.size() > kDescriptionLimit)
            break;
        text += piece;
    }
    return 1;
}

void SaveContentsFile(int windowId, const std::string &name, const std::string &text) {
    // Only a regular file (or none yet) is written: a device or a pipe is no file to keep, and a
    // pipe would hold every window until a reader came.
    if (std::string why = UserFileWriteRefusal(name); !why.empty()) {
        gwErrorReporter.Message(windowId, "Cannot open file '%s': %s", name.c_str(), why.c_str());
        return;
    }
    std::string failure;
    // strerror(errno) is read right after this call; anything put in between could change errno
    // and so the reason shown.
    ReplaceOutcome outcome = ReplaceFileContents(name, text, ReplaceRule::kDocument, &failure);
    // The system's words, or the folder's reason where the folder takes no new file.
    const std::string why = failure.find(" may not be written (") != std::string::npos ? failure : std::strerror(errno);
    // A null format means the file was replaced and nothing needs saying.
    const char *format = outcome == ReplaceOutcome::kNotOpened       ? "Cannot open file '%s': %s"
                         : outcome == ReplaceOutcome::kNotWritten    ? "Cannot write file '%s': %s"
                         : outcome == ReplaceOutcome::kNotPutInPlace ? "Error closing file '%s': %s"
                                                                     : nullptr;
    if (format)
        gwErrorReporter.Message(windowId, format, name.c_str(), why.c_str());
}

// True means refused, with the user already told; false lets the caller go on.
bool RefusedFileName(int windowId, const std::string &name) {
    const std::string why = NotARegularFile(name);
    if (why.empty())
        return false;
    gwErrorReporter.Message(windowId, "Cannot open file: %s: %s\n", name.c_str(), why.c_str());
    return true;
}
