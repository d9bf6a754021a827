// The shared-memory link between the debugger and a simulator it starts: two one-way pipes in one
// shared mapping, and the link object each side holds.
//
// A pipe's buffer holds up to 8,192 waiting bytes, oldest first. Two manual-reset events tell a
// waiting side that there may be room (`readyToWriteEvent`) or data (`readyToReadEvent`); a
// shared lock guards `count` and `buffer`. Reads and writes wait without time limit, but every
// wait also watches the other process: when it has ended, the operation fails at once.
#pragma once

#include "platform/os/event.h"
#include "platform/os/process.h"
#include "platform/os/shared.h"
#include "simlink/protocol.h"
#include "support/events/dispatcher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Pipe {
  public:
    Pipe() = default;
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;

    // Makes the events and the lock of a new record (room, no data, lock free) and writes their
    // descriptor numbers and a count of 0 into it. Failure texts go to the error buffer.
    int Create(simlink::PipeRecord *record, std::string *errorBuffer);
    // Takes over the events and the lock that another process made for the record and passed on
    // under the same numbers. `taken` holds descriptors already in use by the link; a number among
    // them, or one that names no event, fails.
    int Adopt(simlink::PipeRecord *record, std::string *errorBuffer, std::vector<int> *taken);
    // Closes the events and the lock.
    void Close();
    // The process whose end fails every wait, and the name the failure text gives it.
    void WatchPeer(WaitHandle peer, const char *peerName);

    // Takes exactly n bytes out of the pipe, waiting for them: 1, or 0 with the error text set.
    int Read(void *destination, std::size_t n);
    // Puts exactly n bytes into the pipe, waiting while it is full: 1, or 0 with the error text set.
    int Write(const void *source, std::size_t n);

    // Whether the data event is signalled (tested without waiting).
    bool IsReadable() const { return readyToRead_.IsSignalled(); }
    // The bytes waiting, read without the lock and without a system call (a hint).
    std::uint32_t WaitingBytes() const;
    WaitHandle ReadableHandle() const { return readyToRead_.Handle(); }
    simlink::PipeRecord *Record() const { return record_; }
    // The three descriptors the other process must inherit.
    void AppendDescriptors(std::vector<int> *descriptors) const;

  private:
    int Fail(const std::string &text);
    // Waits for the event, then takes the lock; false (with the error text) when the peer ended or
    // a wait failed.
    bool WaitAndLock(const Event &event, const char *eventName);
    bool Finish(bool ok, const char *what);

    simlink::PipeRecord *record_ = nullptr;
    std::string *error_ = nullptr;
    Event readyToWrite_;
    Event readyToRead_;
    SharedLock lock_;
    WaitHandle peer_ = kNoWaitHandle;
    const char *peerName_ = "the other process";
};

class PipeLink : public EventObject {
  public:
    PipeLink() = default;
    // Closes every descriptor and unmaps the view. A started simulator is waited for (up to the
    // end wait, 5 seconds unless changed), then killed and reaped, so that none is left behind.
    ~PipeLink() override;
    PipeLink(const PipeLink &) = delete;
    PipeLink &operator=(const PipeLink &) = delete;

    // The debugger's side: makes the mapping and both pipes and starts the simulator from the
    // command line followed by "-childof" and the mapping's descriptor number. 1, or 0 with the
    // error text set.
    int Open(const char *commandLine);
    // The simulator's side: maps the pair from the descriptor number in the text (record 1 in,
    // record 0 out) and watches the parent process. 1, or 0 with the error text set.
    int Attach(const char *handleText);

    int Read(std::size_t n, void *destination) { return incoming_.Read(destination, n); }
    // Serves every waiting incoming message first (HandleEvent), so that a write never blocks
    // while the other side is blocked writing too; then writes the bytes.
    int Write(std::size_t n, const void *source);

    // One message: the length word, then that many bytes into the destination. 1, or 0 when the
    // link failed or the length is above the capacity (the link is then unusable).
    int ReadMessage(unsigned char *destination, std::uint32_t capacity, std::uint32_t *length);
    // One message: the length word and the body in one write, after the waiting incoming messages.
    int WriteMessage(std::uint32_t length, const unsigned char *body);

    int GetHandles(WaitHandle *handles, int max) override;
    int IsReady() override { return incoming_.IsReadable() ? 1 : 0; }
    const char *ErrorText() const { return errorText_.c_str(); }

    // Whether incoming bytes wait (no system call; a hint for polls during a run).
    bool InputWaiting() const { return incoming_.WaitingBytes() != 0; }
    std::uint32_t IncomingBytes() const { return incoming_.WaitingBytes(); }
    // Whether the other process has ended (one zero-time wait).
    bool PeerHasEnded() const;
    // The started simulator's process id (debugger side), -1 when none.
    int ChildId() const { return child_.IsValid() ? child_.Id() : -1; }
    // Waits at most the given milliseconds for a started simulator to end: its exit status, or -1
    // while it runs (or when none was started).
    int WaitForChild(int milliseconds);
    // The standard streams Open gives the simulator (its own by default).
    void SetChildStreams(const ChildStreams &streams) { childStreams_ = streams; }
    // How long deletion waits for a started simulator to end by itself before killing it.
    void SetEndWait(int milliseconds) { endWaitMilliseconds_ = milliseconds; }

  protected:
    void SetErrorText(std::string text);

  private:
    SharedMemory mapping_;
    Pipe incoming_;
    Pipe outgoing_;
    std::string errorText_;
    ChildProcess child_;   // the debugger's simulator
    int parentWatch_ = -1; // the simulator's watch on the debugger
    int endWaitMilliseconds_ = 5000;
    int childStatus_ = -1;
    ChildStreams childStreams_;
};
