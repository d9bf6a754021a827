#include "debugger/engine/debugger.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "debugger/engine/commands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "support/base/error.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"

Debugger *theDebugger = nullptr;

namespace {

// The command language's three hooks reach the one front end.
int OutputHook(const char *text) {
    DebugOutput(text ? text : "");
    return 1;
}

int MoreInputHook(const char **text) {
    if (!theDebugger)
        return 0;
    int supplied = theDebugger->InputFn(text);
    if (supplied && *text)
        theDebugger->LogText(*text);
    return supplied;
}

void ErrorPrintHook(int) {
    if (!theDebugger)
        return;
    std::string text = LastErrorText();
    theDebugger->Write(text);
    theDebugger->LogText(text);
}

void ErrorModulePrinter(const char *format, va_list args) {
    std::string text = FormatTextV(format, args);
    if (theDebugger)
        theDebugger->Write(text);
    else
        std::fputs(text.c_str(), stdout);
}

} // namespace

// ---- Output and errors ----

void DebugOutput(std::string_view text) {
    if (!theDebugger) {
        if (!text.empty())
            std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    if (theDebugger->capture) {
        CaptureText(*theDebugger->capture, text);
        return;
    }
    theDebugger->Write(text);
    theDebugger->LogText(text);
}

void DebugAnnounce(std::string_view text) {
    CommandOutput *const captured = theDebugger ? std::exchange(theDebugger->capture, nullptr) : nullptr;
    DebugOutput(text);
    if (captured)
        theDebugger->capture = captured;
}

void DebugPrintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    DebugOutput(text);
}

void RaiseError() {
    if (theDebugger && theDebugger->inCommand)
        clraise("%s", DebugErrorText().c_str());
    ThrowException(kDebuggerException);
}

std::string LastErrorText() {
    if (LastExceptionCode() == kCommandLanguageException)
        return clerrorreport();
    return "asynchronous event error-" + DebugErrorText() + "\n";
}

void ReportLastError() {
    if (LastExceptionCode() == kCommandLanguageException && cllasterrorreported())
        return;
    DebugOutput(LastErrorText());
}

void ShutdownSpaces() {
    if (!theDebugger)
        return;
    GuardedRegion([] {
        if (theDebugger->spaceTable)
            theDebugger->spaceTable->DeleteAll();
        theDebugger->spaceTable.reset();
    });
}

void EndUnattendedRun() {
    GuardedRegion([] {
        const int saved = theDebugger->inCommand;
        theDebugger->inCommand = 1;
        GuardedRegion([] { theDebugger->Execute("where\n"); });
        theDebugger->inCommand = saved;
    });
    ShutdownSpaces();
    delete theDebugger;
    theDebugger = nullptr;
    std::fflush(stdout);
    std::exit(1);
}

void ExitDebugger(int status) {
    ShutdownSpaces();
    delete theDebugger;
    theDebugger = nullptr;
    std::fflush(stdout);
    std::exit(status);
}

// ---- Debugger ----

Debugger::Debugger() {
    theDebugger = this;
    // The language keeps one set of hooks for the process; they always reach theDebugger.
    static bool languageReady = false;
    if (!languageReady) {
        clinit(OutputHook, MoreInputHook, ErrorPrintHook);
        languageReady = true;
    }
    ErrorSetPrinter(ErrorModulePrinter);
    commandTable = std::make_unique<CommandTable>();
    spaceTable = std::make_unique<SpaceTable>();
    commandServices = clcommandservices();
}

Debugger::~Debugger() {
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
    logging = 0;
    commandTable.reset();
    if (theDebugger == this)
        theDebugger = nullptr;
}

void Debugger::Notify(std::string_view text) {
    Write(text);
    LogText(text);
}

int Debugger::EnterInteractiveMode() {
    if (terminal && !terminal->IsInteractive())
        return 0;
    runMode = 0;
    return 1;
}

void Debugger::LogText(std::string_view text) {
    if (!logging || !logFile)
        return;
    if ((text.empty() || std::fwrite(text.data(), 1, text.size(), logFile) == text.size()) &&
        std::fflush(logFile) == 0)
        return;
    const int error = errno;
    std::fclose(logFile);
    logFile = nullptr;
    logging = 0;
    Write(FormatText("log error-file error : can't write log file %s: %s, logging is off\n", logName.c_str(),
                     std::strerror(error)));
}

int Debugger::Execute(const std::string &text, std::int32_t *resultOut) {
    if (logging)
        LogText(">" + text);
    // A nested call (a command that runs text) gives the caller back its flag and capture.
    int savedInCommand = inCommand;
    CommandOutput *savedCapture = capture;
    inCommand = 1;
    capture = nullptr;
    std::int32_t result = 0;
    int ok = clexecute(text, &result);
    inCommand = savedInCommand;
    capture = savedCapture;
    if (!ok)
        ThrowException(kCommandLanguageException);
    if (resultOut)
        *resultOut = result;
    return 1;
}

int Debugger::ExecuteCapture(const std::string &text, CommandOutput &output) {
    if (logging)
        LogText(">" + text);
    // A nested call (a command that runs captured text) gives the caller back its flag and capture,
    // so the outer record receives only the outer command's lines.
    int savedInCommand = inCommand;
    CommandOutput *savedCapture = capture;
    inCommand = 1;
    capture = &output;
    std::size_t logged = output.lines.size();
    std::int32_t result = 0;
    int ok = clexecute(text, &result);
    capture = savedCapture;
    inCommand = savedInCommand;
    if (ok)
        output.result = result;
    if (logging)
        for (std::size_t i = logged; i < output.lines.size(); ++i)
            LogText(output.lines[i] + "\n");
    if (!ok)
        ThrowException(kCommandLanguageException);
    return 1;
}

int Debugger::OpenConsole() {
    if (terminal)
        return 1;
    ConsoleTerminal *console = OpenConsoleTerminal();
    if (console->HasInput() && dispatcher && dispatcher->AddEventObject(console)) {
        terminal = console;
        return 1;
    }
    CloseConsoleTerminal();
    return 0;
}

void Debugger::TerminalWrite(std::string_view text, int toError) {
    if (!OpenConsole())
        return;
    terminal->Write(text, toError);
    LogText(text);
}

int Debugger::TerminalRequestLine(int size, TerminalCallback callback) {
    if (!OpenConsole())
        return -1;
    terminal->RequestLine(size, std::move(callback));
    return 0;
}

int Debugger::TerminalRequestKey(TerminalCallback callback) {
    if (!OpenConsole())
        return -1;
    terminal->RequestKey(std::move(callback));
    return 0;
}

int Debugger::TerminalPollKey(int &key) {
    key = -1;
    if (!OpenConsole())
        return -1;
    return terminal->PollKey(key) ? 1 : 0;
}

// ---- ConsoleDispatcher ----

std::unique_ptr<EventDispatcher> Debugger::MakeWaitDispatcher() {
    return std::make_unique<EventDispatcher>();
}

bool ConsoleDispatcher::IsEmpty() const { return ObjectCount() == 0; }

// ---- ConsoleDebugger ----

namespace {

void HistoryCommand() {
    if (theDebugger && theDebugger->terminal)
        theDebugger->terminal->PrintHistory();
}

// SIGINT of the terminal (Ctrl-C): only asks the command language for an interrupt.
void InterruptSignal(int) { clrequestinterrupt(); }

} // namespace

int InterruptWatch::GetHandles(WaitHandle *handles, int max) {
    const int fd = clinterruptdescriptor();
    if (fd < 0 || max < 1 || !handles)
        return 0;
    handles[0] = WaitHandle{fd, WaitKind::kDescriptor};
    return 1;
}

int InterruptWatch::HandleEvent(WaitHandle) {
    std::uint64_t count = 0;
    if (::read(clinterruptdescriptor(), &count, sizeof count) < 0)
        count = 0;
    ++requests;
    if (onRequest_)
        onRequest_();
    return 1;
}

ConsoleDebugger::ConsoleDebugger(int mode) {
    runMode = mode;
    dispatcher = std::make_unique<ConsoleDispatcher>();
    claddcommand("history", HistoryCommand, "history\n  displays last ");
    if (runMode == 0)
        EnterInteractiveMode();
}

ConsoleDebugger::~ConsoleDebugger() {
    if (mInterruptWatch) {
        dispatcher->RemoveEventObject(mInterruptWatch.get());
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
    }
    if (terminal) {
        dispatcher->RemoveEventObject(terminal);
        terminal = nullptr;
        CloseConsoleTerminal();
    }
}

void ConsoleDebugger::Write(std::string_view text) {
    if (terminal) {
        terminal->Write(text);
    } else {
        if (!text.empty())
            std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

int ConsoleDebugger::InputFn(const char **text) {
    if (!terminal)
        return 0;
    std::optional<std::string> prompt = terminal->Prompt();
    terminal->SetPrompt("- ");
    terminal->ResetPrompt();
    std::string line;
    bool read =
        terminal->ReadLine(line, kLineSize, WaitHandle{clinterruptdescriptor(), WaitKind::kDescriptor});
    terminal->SetPrompt(prompt);
    // Ctrl-C at the "- " prompt drops the statement left open.
    if (clinterruptrequested())
        clraiseinterrupted();
    if (!read)
        return 0;
    // A NUL byte never joins the line to the next: the statement is refused with the reason.
    if (line.find('\0') != std::string::npos)
        clraise("%s", kCLNulLineText);
    mLineBuffer = line + "\n";
    *text = mLineBuffer.c_str();
    return 1;
}

void ConsoleDebugger::ErrorFn(int fatal, int, int) {
    std::printf("%s ERROR: ", fatal ? "FATAL" : "");
    if (fatal) {
        std::fflush(stdout);
        std::exit(1);
    }
}

int ConsoleDebugger::EnterInteractiveMode() {
    if (OpenConsole()) {
        terminal->SetPrompt("> ");
        RequestLine();
        if (terminal->IsInteractive())
            CatchInterrupts();
    }
    return Debugger::EnterInteractiveMode();
}

void ConsoleDebugger::CatchInterrupts() {
    if (mInterruptWatch)
        return;
    // An interrupt that no command took: one at the prompt discards the typed line; one that came
    // while a `when` action of an event ran has ended it. Either way it is spent.
    mInterruptWatch = std::make_unique<InterruptWatch>([] {
        clclearinterrupt();
        if (theDebugger && theDebugger->terminal && theDebugger->terminal->RequestDepth() > 0)
            theDebugger->terminal->DiscardTypedLine();
    });
    if (!dispatcher->AddEventObject(mInterruptWatch.get())) {
        mInterruptWatch.reset();
        return;
    }
    // Restarted calls: every wait of a command watches the interrupt's descriptor instead.
    struct sigaction action {};
    action.sa_handler = InterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

void ConsoleDebugger::RequestLine() {
    if (terminal)
        terminal->RequestLine(kLineSize, [this](const std::string &line, int length) { ExecuteLine(line, length); });
}

void ConsoleDebugger::ExecuteLine(const std::string &line, int length) {
    if (length == 0)
        ExitDebugger(0); // the end of input ends the debugger as `quit` does
    // An interrupt still pending here came while no command ran (Ctrl-C at the prompt, its watch not
    // served yet): it was for the prompt and is spent, never for the line typed after it.
    clclearinterrupt();
    // Typed and redirected lines arrive whole and run as one line.
    std::string command = line + "\n";
    int code = GuardedRegion([this, &command] { Execute(command); });
    // An interrupt ends with the command it interrupted.
    clclearinterrupt();
    RequestLine();
    if (code)
        ThrowException(code);
}
