// The command manager: the windowed front end's one road to the engine. Every window runs command
// text through CmdManager::Request and reads the lines the command printed; a failing command's error
// text is classified into the small set of codes the windows test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "debugger/engine/output.h"
#include "debugger/gui/debuggerwindow.h"

// The codes of the last error.
inline constexpr int kErrorCantLocateSymbol = 1, kErrorNoDebugData = 2, kErrorMinimalDebugging = 3,
                     kErrorNotConnected = 4, kErrorNotInScope = 6, kErrorOptimisedAway = 7,
                     kErrorUnknownProgram = 8, kErrorUnknownSpace = 9, kErrorUnknownTask = 10,
                     kErrorIncompleteSymbol = 12, kErrorNotInMemoryRange = 14, kErrorUnknownFrame = 15,
                     kErrorNoBacktrace = 16, kErrorUnknownSymbol = 17, kErrorNotAModule = 18,
                     kErrorCannotLocate = 19, kErrorNotOnSimulator = 20, kErrorArgumentCount = 21,
                     kErrorRegisterArgument = 22, kErrorUndefined = 23;

// The longest request line, without its newline. A longer one is refused, never cut: a cut command
// is a different command.
inline constexpr std::size_t kMaxRequestLine = 511;

// The manager of the command window (kind 1) and the request channel.
class CmdManager : public DebuggerWindowManager {
  public:
    CmdManager();

    // Runs one command line captured into output (appended to, never cleared): 1 when it ran, 0
    // when it failed, with the last error set and, with report, shown in window windowId (0: the
    // command window). The connection errors raise instead: kGuiNotConnected and kGuiUnknownSpace,
    // without showing anything.
    int Request(int windowId, std::string_view text, CommandOutput &output, int report);
    // Request with the output discarded, the error shown.
    int Submit(int windowId, std::string_view text);
    // Runs prefix + symbol + suffix. When the engine lists the candidates of an ambiguous symbol,
    // the user chooses one and the line runs again with it in double quotes; chosen (when given)
    // tells whether that happened. 1 when the command ran; 0 on failure or a cancelled choice.
    int RequestSymbol(int windowId, const char *prefix, const char *symbol, const char *suffix,
                      CommandOutput &output, int report, int *chosen);
    // Shows the last error text in the window (0: the command window).
    void DisplayLastError(int windowId);
    // A new array of output.LineCount() new texts, each ending with a newline; 0 and no array for
    // no lines; -1 when memory ran out. Freed with FreeStringArray.
    static int GetStringArrayFromDebOutput(const CommandOutput &output, char ***lines);
    static void FreeStringArray(char **lines, int count);

    // The id of the command window, 0 while there is none.
    int CommandWindowId() const;

    DebuggerWindow *commandWindow = nullptr;
    int lastErrorCode = 0;
    std::optional<std::string> lastErrorText;
    std::string lastErrorName; // at most 39 characters

  private:
    void ShowLastError(int windowId);
};

// The one command manager.
extern CmdManager cmdManager;
