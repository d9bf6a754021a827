/*
 * Answers requests for a line or a single key through callbacks. On a terminal, a reader thread
 * passes blocks of bytes to the dispatcher's side, which queues them in a key ring and feeds them
 * to the request on top, through the line editor if it wants a line. Redirected input is read
 * straight from the stream when the request is made. An answer available at once is parked in
 * mCompletion and delivered on a later event pass, or by ReadLine itself. Reader and dispatcher
 * side share one buffer, which the reader refills only after its last block has been taken.
 */
#include "debugger/console/terminal.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/console.h"

namespace {

void EchoToStandardError(std::string_view text) {
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

// ---- Terminal ----

Terminal::Terminal(std::FILE *input, EchoSink out, EchoSink err)
    : mInput(input), mOut(std::move(out)), mErr(err ? std::move(err) : EchoSink(EchoToStandardError)),
      mEditor(mOut), mDispatcher(std::make_unique<EventDispatcher>()) {
    // A null stream gives -1, which leaves the terminal without input and not interactive.
    int fd = input ? fileno(input) : -1;
    struct stat status;
    mHasInput = fd >= 0 && fstat(fd, &status) == 0 && !(fd == STDIN_FILENO && StandardInputClosed());
    mInteractive = fd >= 0 && isatty(fd);
    mDispatcher->AddEventObject(this);
}

Terminal::~Terminal() { mDispatcher->RemoveEventObject(this); }

// Redirected input offers no handle: it is read inside the request, so there is nothing to wait
// for.
int Terminal::GetHandles(WaitHandle *handles, int max) {
    if (!IsInteractive() || max < 1 || !handles || !mKeyAvailable.IsValid())
        return 0;
    handles[0] = mKeyAvailable.Handle();
    return 1;
}

// Also the place where a waiting line request gets its prompt back after something cleared
// mPromptShown. Only a parked completion makes the terminal ready without a signal.
int Terminal::IsReady() {
    if (mTop >= 0 && mRequests[mTop].kind == kLineRequest)
        ShowPrompt();
    return mCompletion ? 1 : 0;
}

int Terminal::HandleEvent(WaitHandle) {
    if (mCompletion) {
        // Moved out and cleared before the call, so the callback can make a new request that parks
        // its own completion.
        Completion completion = std::move(*mCompletion);
        mCompletion.reset();
        if (completion.callback)
            completion.callback(completion.text, completion.length);
        return 1;
    }
    std::string keys;
    if (TakeKeys(keys) < 0) {
        EndOfInput();
        return 1;
    }
    // A pasted line longer than the ring is fed to the waiting request as the ring fills; keys
    // beyond 512 held while no request waits for them are lost.
    for (char key : keys)
        if (!mKeys.Put(static_cast<unsigned char>(key))) {
            while (ProcessKeys()) {
            }
            mKeys.Put(static_cast<unsigned char>(key));
        }
    // Stops when a request finishes; keys left over stay in the ring, where the next request looks
    // first.
    while (ProcessKeys()) {
    }
    return 1;
}

void Terminal::SetRawMode(int) {}

int Terminal::TakeKeys(std::string &keys) {
    keys.clear();
    return 0;
}

// Holds two requests at most, at indexes 0 and 1; mTop is the active one and -1 means none.
bool Terminal::Push(Request request) {
    if (mTop >= 1)
        return false;
    mRequests[++mTop] = std::move(request);
    return true;
}

// Resetting the slot releases its callback, and clearing mPromptShown lets a line request
// underneath show the prompt again.
void Terminal::Pop() {
    if (mTop < 0)
        return;
    mRequests[mTop] = Request{};
    --mTop;
    mReadDone = 1;
    mPromptShown = 0;
}

void Terminal::ShowPrompt() {
    if (mPromptShown || !IsInteractive() || !mPrompt)
        return;
    // The prompt and the typed text start a line of their own, also after output that did not end one.
    mOut((mOutputEndsLine ? "" : "\n") + *mPrompt + mEditor.CurrentLine().Shown());
    // Write erases the prompt and typed text before other output, which puts the cursor back at
    // the start of the line.
    mOutputEndsLine = true;
    mPromptShown = 1;
}

// Only parks the answer, so the request returns to its caller before the callback runs. There is
// one slot.
void Terminal::Complete(TerminalCallback callback, std::string text, int length) {
    mCompletion = Completion{std::move(callback), std::move(text), length};
}

// False only without a stream or when the input ends before any byte. "ab\r\n" gives "ab", a bare
// newline gives an empty line, and a last line without a newline still counts.
bool Terminal::ReadRedirectedLine(std::string &line) {
    line.clear();
    if (!mInput)
        return false;
    // Taken byte by byte up to the newline, NUL bytes included: a NUL never ends a line early, so
    // it never joins the line to the next one (the command language refuses the line).
    bool any = false;
    int c;
    while ((c = std::getc(mInput)) != EOF) {
        any = true;
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    if (!any)
        return false;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// The size includes one place for a terminator: with size 5, "abcdefg" becomes "abcd" with length
// 5. An empty line has length 1, which keeps 0 free to mean end of input. Nothing is returned when
// a history reference names no held line.
std::optional<std::string> Terminal::FinishedLine(int size, int &length) {
    std::optional<std::string> expanded = mEditor.ExpandHistory();
    if (!expanded) {
        mErr("no such history line\n");
        mPromptShown = 0;
        return std::nullopt;
    }
    std::string text = std::move(*expanded);
    if (text.size() > static_cast<std::size_t>(size - 1))
        text.resize(static_cast<std::size_t>(size - 1));
    int full = static_cast<int>(text.size()) + 1;
    length = full <= size ? full : size;
    return text;
}

void Terminal::EndOfInput() {
    mInputEnded = true;
    if (mTop < 0)
        return;
    // The callback is taken out before Pop resets the slot, and runs after it so that it can make
    // a new request.
    TerminalCallback callback = std::move(mRequests[mTop].callback);
    Pop();
    if (callback)
        callback(std::string(), 0);
}

// Returns 1 when the answer is already parked in mCompletion and 0 when the request was left
// waiting for keys. A size of 0 or less also gives 0, and the callback is then not kept.
int Terminal::RequestLine(int size, TerminalCallback callback) {
    if (size <= 0)
        return 0;
    if (!IsInteractive() || mInputEnded) {
        std::string line;
        if (!IsInteractive() && ReadRedirectedLine(line))
            Complete(std::move(callback), line, static_cast<int>(line.size()) + 1);
        else
            Complete(std::move(callback), std::string(), 0);
        return 1;
    }
    // Shown before the keys typed ahead are edited, so that their echo follows the prompt.
    if (mKeys.Count() > 0)
        ShowPrompt();
    unsigned char key;
    while (mKeys.Get(key)) {
        if (mEditor.HandleKey(key)) {
            int length = 0;
            std::optional<std::string> text = FinishedLine(size, length);
            // A failed history reference does not finish the request; the remaining keys go on to
            // a new line.
            if (!text) {
                ShowPrompt();
                continue;
            }
            Complete(std::move(callback), std::move(*text), length);
            mPromptShown = 0;
            return 1;
        }
    }
    Push(Request{std::move(callback), size, kLineRequest});
    return 0;
}

// Returns 1 even when the request is queued, so unlike RequestLine the result does not tell
// whether an answer is parked.
int Terminal::RequestKey(TerminalCallback callback) {
    if (!IsInteractive()) {
        int key = mInput ? std::fgetc(mInput) : EOF;
        if (key == EOF)
            Complete(std::move(callback), std::string(), 0);
        else
            Complete(std::move(callback), std::string(1, static_cast<char>(key)), 1);
        return 1;
    }
    unsigned char key;
    // Keys still in the ring are served before the end of input is reported.
    if (mKeys.Get(key))
        Complete(std::move(callback), std::string(1, static_cast<char>(key)), 1);
    else if (mInputEnded)
        Complete(std::move(callback), std::string(), 0);
    else
        Push(Request{std::move(callback), 1, kKeyRequest});
    return 1;
}

namespace {
// The stop handle of a blocking read: its signal ends the read.
class StopWatch : public EventObject {
  public:
    explicit StopWatch(WaitHandle handle) : handle_(handle) {}
    int GetHandles(WaitHandle *handles, int max) override {
        if (!handle_.IsValid() || max < 1 || !handles)
            return 0;
        handles[0] = handle_;
        return 1;
    }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override {
        signalled = true;
        return 1;
    }
    bool signalled = false;

  private:
    WaitHandle handle_;
};
} // namespace

// Blocks by running the dispatcher until the line is stored. False means end of input, a failed
// wait or the stop signal; the stop handle is not watched for redirected input.
bool Terminal::ReadLine(std::string &line, int size, WaitHandle stop) {
    if (!IsInteractive())
        return ReadRedirectedLine(line);
    bool done = false;
    bool ended = false;
    // Refers to this call's locals, so it is only valid while the call runs.
    TerminalCallback store = [&](const std::string &text, int length) {
        line = text;
        ended = length == 0;
        done = true;
    };
    if (RequestLine(size, store) == 1) {
        // Finished from keys typed ahead: take the completion at once instead of on a later pass.
        Completion completion = std::move(*mCompletion);
        mCompletion.reset();
        completion.callback(completion.text, completion.length);
    }
    mReadDone = 0;
    StopWatch watch(stop);
    if (stop.IsValid())
        mDispatcher->AddEventObject(&watch);
    while (!done) {
        if (mDispatcher->Wait(-1) < 0) {
            ended = true;
            break;
        }
        if (watch.signalled) {
            // The read's own request goes, with the text typed for it.
            Pop();
            DiscardTypedLine();
            ended = true;
            break;
        }
    }
    if (stop.IsValid())
        mDispatcher->RemoveEventObject(&watch);
    return !ended;
}

// The typed text stays on the screen with ^C after it; only the editor's copy is cleared.
void Terminal::DiscardTypedLine() {
    mEditor.CurrentLine().Clear();
    mOut("^C\n");
    mPromptShown = 0;
}

// Keys already edited into a waiting line were typed before those in the ring, so they go first:
// with "abc" typed, the call gives 'a' and redraws "bc". Without a key it returns 0 and sets key
// to -1.
int Terminal::PollKey(int &key) {
    key = -1;
    if (!IsInteractive())
        return 0;
    LineBuffer &line = mEditor.CurrentLine();
    if (mTop >= 0 && mRequests[mTop].kind == kLineRequest && !line.IsEmpty()) {
        line.Erase(mOut);
        key = line.TakeFirst();
        line.Echo(mOut);
        return 1;
    }
    unsigned char typed;
    if (!mKeys.Get(typed))
        return 0;
    key = typed;
    return 1;
}

void Terminal::Write(std::string_view text, int toError) {
    // Output arriving at a shown prompt replaces it: typed text and prompt are erased, and IsReady
    // writes them again below the output.
    if (mPrompt && mTop >= 0 && mRequests[mTop].kind == kLineRequest && mPromptShown) {
        mEditor.CurrentLine().Erase(mOut);
        std::string erase;
        for (std::size_t i = 0; i < mPrompt->size(); ++i)
            erase += "\b \b";
        (toError ? mErr : mOut)(erase);
        mPromptShown = 0;
    }
    (toError ? mErr : mOut)(text);
    if (!text.empty())
        mOutputEndsLine = text.back() == '\n';
}

// Handles one key. Returns 1 while the same line request can take more, and 0 when a request
// finished or there is nothing to do.
int Terminal::ProcessKeys() {
    if (mTop < 0 || mKeys.Count() == 0)
        return 0;
    unsigned char key;
    mKeys.Get(key);
    Request &request = mRequests[mTop];
    if (request.kind == kKeyRequest) {
        TerminalCallback callback = std::move(request.callback);
        Pop();
        if (callback)
            callback(std::string(1, static_cast<char>(key)), 1);
        return 0;
    }
    // HandleKey prints the history for this key; with mPromptShown cleared, the prompt and the
    // typed text are shown again beneath it.
    if (key == 12) {
        mEditor.CurrentLine().Erase(mOut);
        mPromptShown = 0;
        mEditor.CurrentLine().Echo(mOut);
    }
    if (!mEditor.HandleKey(key))
        return 1;
    int length = 0;
    std::optional<std::string> text = FinishedLine(request.size, length);
    if (!text) {
        ShowPrompt();
        return 1;
    }
    // request refers to the slot that Pop resets, so the callback has to be moved out first.
    TerminalCallback callback = std::move(request.callback);
    Pop();
    if (callback)
        callback(*text, length);
    return 0;
}

// ---- ConsoleTerminal ----

ConsoleTerminal::ConsoleTerminal() : Terminal(stdin) {
    // Called here because in the base constructor the call would run the base's empty version.
    SetRawMode(0);
    if (!IsInteractive())
        return;
    if (!mKeyAvailable.IsValid())
        std::fputs("Cannot create mKeyAvailable event\n", stderr);
    if (!mKeyRead.IsValid())
        std::fputs("Cannot create mKeyRead event\n", stderr);
    mThread = std::make_unique<Thread>(static_cast<Runnable *>(this), false);
    mThread->Start();
}

ConsoleTerminal::~ConsoleTerminal() {
    SetRawMode(1);
    if (mThread) {
        // The reader uses this object's buffer and events, so it must end before they are
        // destroyed.
        mThread->Stop();
        mThread.reset();
    }
}

// mSavedMode makes repeated calls harmless: the mode is saved once and restored only if saving
// succeeded.
void ConsoleTerminal::SetRawMode(int restore) {
    if (restore) {
        if (mSavedMode)
            RestoreConsoleMode();
        mSavedMode = false;
    } else if (!mSavedMode) {
        mSavedMode = SetConsoleRawMode(STDIN_FILENO);
    }
}

int ConsoleTerminal::TakeKeys(std::string &keys) {
    keys.clear();
    mKeyAvailable.Wait(kWaitInfinite);
    // Must come before mKeyRead is set: from then on the reader may signal the next block, and a
    // later reset would wipe out that signal.
    mKeyAvailable.Reset();
    if (mReadEnded.load(std::memory_order_acquire))
        return -1;
    int count = mReadCount.load(std::memory_order_acquire);
    // Copied before mKeyRead is set, since the reader then overwrites the buffer.
    keys.assign(mReadBuffer, static_cast<std::size_t>(count));
    mKeyRead.Set();
    return count;
}

void ConsoleTerminal::Run() {
    while (mRunFlag.load()) {
        long count = ReadOrStop(STDIN_FILENO, mReadBuffer, kBufferSize, mStopReader);
        if (count == kConsoleStopped)
            break;
        if (count <= 0) {
            // A hang-up or a failed read ends the input instead of being read again and again.
            mReadEnded.store(true, std::memory_order_release);
            mKeyAvailable.Set();
            break;
        }
        // The count is stored before the signal, so whoever wakes finds it matching the buffer.
        mReadCount.store(static_cast<int>(count), std::memory_order_release);
        mKeyAvailable.Set();
        const WaitHandle handles[2] = {mStopReader.Handle(), mKeyRead.Handle()};
        // Index 1 is mKeyRead, the only result that allows another read into the buffer; a stop or
        // a failed wait ends the thread.
        if (WaitAny(handles, kWaitInfinite) != 1)
            break;
    }
}

// The event wakes the thread from a blocked read or from its wait for mKeyRead; the flag alone
// would not be seen there.
void ConsoleTerminal::Stop() {
    mRunFlag.store(false);
    mStopReader.Set();
}

namespace {
std::unique_ptr<ConsoleTerminal> gConsole;
}

ConsoleTerminal *OpenConsoleTerminal() {
    // Created on first use and shared by later callers; the pointer is valid until
    // CloseConsoleTerminal, which also restores the console mode.
    if (!gConsole)
        gConsole = std::make_unique<ConsoleTerminal>();
    return gConsole.get();
}

void CloseConsoleTerminal() { gConsole.reset(); }
