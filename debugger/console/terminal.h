// The console terminal: line and key requests served from typed keys (edited with echo, history and
// a prompt redrawn around other output) or, when standard input is not a terminal, read directly.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "debugger/console/lineeditor.h"
#include "platform/os/event.h"
#include "support/events/dispatcher.h"
#include "support/events/thread.h"

// Completes a request: a line (length = its text length + 1, or the request's size when the text
// filled it; 0 at the end of input) or one key (the text holds the key, length 1).
using TerminalCallback = std::function<void(const std::string &text, int length)>;

class Terminal : public EventObject {
  public:
    enum RequestKind { kLineRequest = 1, kKeyRequest = 2 };

    // Reads lines from input when that is not a terminal; writes to out, erases a prompt on err when
    // asked to. The default streams are the process's.
    Terminal(std::FILE *input = stdin, EchoSink out = EchoToStandardOutput, EchoSink err = nullptr);
    ~Terminal() override;

    // EventObject: the key-available handle while input is interactive; ready when a completion is
    // waiting (and shows the prompt of a pending line request); delivers the completion or the keys.
    int GetHandles(WaitHandle *handles, int max) override;
    int IsReady() override;
    int HandleEvent(WaitHandle which) override;

    virtual void SetRawMode(int restore);
    int HasInput() const { return mHasInput; }
    int IsInteractive() const { return mInteractive && mHasInput; }

    // Arms a line request of at most size - 1 typed characters (redirected lines are taken whole).
    // 1 when the line is already complete (delivered on the next dispatcher pass), 0 when it waits
    // for keys, and 0 for a size of 0.
    int RequestLine(int size, TerminalCallback callback);
    // Arms a one-key request. Returns 1.
    int RequestKey(TerminalCallback callback);
    // Blocks until a line is read (serving only the keyboard meanwhile); false at the end of input,
    // and false with the typed text discarded (as DiscardTypedLine does) when the stop handle, when
    // one is given, is signalled first.
    bool ReadLine(std::string &line, int size, WaitHandle stop = kNoWaitHandle);
    // An interrupt at the prompt: the text typed so far goes ("^C" and a new line are written) and
    // the prompt is shown again on the next dispatcher pass; the request stays armed.
    void DiscardTypedLine();
    // Takes one typed key: 1 and the key, 0 when none is waiting or input is not interactive.
    int PollKey(int &key);

    void SetPrompt(std::optional<std::string> prompt) { mPrompt = std::move(prompt); }
    const std::optional<std::string> &Prompt() const { return mPrompt; }
    void ResetPrompt() { mPromptShown = 0; }
    void PrintHistory() { mEditor.PrintHistory(); }

    // Writes output, first erasing a prompt and typed text that are on the screen (they are drawn
    // again on the next dispatcher pass, on a line of their own).
    void Write(std::string_view text, int toError = 0);

    // Feeds one waiting key to the request on top: 1 when more keys are wanted, 0 when there is no
    // request or key, or a request was completed.
    int ProcessKeys();

    LineEditor &Editor() { return mEditor; }
    KeyRing &Keys() { return mKeys; }
    int RequestDepth() const { return mTop + 1; }
    bool InputEnded() const { return mInputEnded; }

  protected:
    // Takes the keys read by the reader (blocking until some are there); their count, or -1 when the
    // input has ended. The base reads nothing.
    virtual int TakeKeys(std::string &keys);
    // For tests and for a derived terminal: whether input is an interactive terminal.
    void SetInteractive(int interactive, int hasInput) {
        mInteractive = interactive;
        mHasInput = hasInput;
    }
    Event mKeyAvailable{EventReset::kManual};

  private:
    struct Request {
        TerminalCallback callback;
        int size = 0;
        int kind = 0;
    };
    struct Completion {
        TerminalCallback callback;
        std::string text;
        int length = 0;
    };

    bool Push(Request request);
    void Pop();
    void ShowPrompt();
    void Complete(TerminalCallback callback, std::string text, int length);
    // Reads one whole line from non-interactive input, without its line end; false at the end.
    bool ReadRedirectedLine(std::string &line);
    // The finished line, expanded and cut to the request's size; none when a history reference
    // named no line (reported, and the prompt is shown again for a new line).
    std::optional<std::string> FinishedLine(int size, int &length);
    void EndOfInput();

    std::FILE *mInput;
    EchoSink mOut;
    EchoSink mErr;
    Request mRequests[2];
    int mTop = -1;
    int mReadDone = 0;
    KeyRing mKeys;
    LineEditor mEditor;
    std::unique_ptr<EventDispatcher> mDispatcher;
    int mPromptShown = 0;
    bool mOutputEndsLine = true; // the last output written ended with a newline
    std::optional<std::string> mPrompt;
    std::optional<Completion> mCompletion;
    int mInteractive = 0;
    int mHasInput = 0;
    bool mInputEnded = false;
    std::string mBlockingLine; // where ReadLine's own request puts its line
};

// The process's console: standard input in raw mode and a reader thread that hands typed keys to
// the main thread through two events.
class ConsoleTerminal : public Terminal, private Runnable {
  public:
    ConsoleTerminal();
    ~ConsoleTerminal() override;
    void SetRawMode(int restore) override;

  protected:
    int TakeKeys(std::string &keys) override;

  private:
    void Run() override;
    void Stop() override;

    static constexpr int kBufferSize = 512;
    char mReadBuffer[kBufferSize];
    std::atomic<int> mReadCount{0};
    std::atomic<bool> mReadEnded{false};
    std::atomic<bool> mRunFlag{true};
    bool mSavedMode = false;
    Event mKeyRead{EventReset::kAuto};
    Event mStopReader{EventReset::kManual};
    std::unique_ptr<Thread> mThread;
};

// The one console terminal of the process: created on first use.
ConsoleTerminal *OpenConsoleTerminal();
// Deletes it (restoring the terminal mode and ending the reader thread).
void CloseConsoleTerminal();
