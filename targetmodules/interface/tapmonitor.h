// The target-module object: what the debugger's JTAG kernel calls in a module library, and what a
// module hands back to it.
//
// A module library "tm_<kind>.so" exports one factory, CreateTM_<kind>, which makes a TapMonitor.
// The kernel drives the monitor program of a JTAG interface unit through it: memory blocks, word
// operations on the debug unit, profiles, and the unsolicited messages of the on-chip debug unit,
// which the module hands to the kernel's DcuMessageSink. Every operation answers 1 (or a result
// word) on success and 0 on failure, leaving a one-line text for GetErrorText.
#pragma once

#include "support/events/dispatcher.h"

#include <cstdint>
#include <cstring>

class TransportLink;

// One message of the on-chip debug unit as a module delivers it. Byte 0 holds the kind in bits 0-1
// and the payload length in bits 2-7 (0 meaning 64; status flags for kind 3); a kind-0 message
// carries a little-endian target address in bytes 1-4 and its payload from byte 5, the other kinds
// their payload from byte 1. No accessor checks the length.
struct DcuMessage {
    static constexpr int kDataSize = 264;

    unsigned char data[kDataSize] = {};
    std::uint32_t length = 0; // valid bytes in data

    int GetKind() const { return data[0] & 3; }
    bool IsKind(int kind) const { return GetKind() == kind; }
    int GetLength() const {
        int n = data[0] >> 2;
        return n == 0 ? 64 : n;
    }
    std::uint32_t GetAddress() const {
        return static_cast<std::uint32_t>(data[1]) | (static_cast<std::uint32_t>(data[2]) << 8) |
               (static_cast<std::uint32_t>(data[3]) << 16) | (static_cast<std::uint32_t>(data[4]) << 24);
    }
    int GetFlags() const { return data[0] & ~3 & 0xFF; }
    const unsigned char *GetPayload() const { return IsKind(0) ? data + 5 : data + 1; }
    int CopyPayload(void *destination, int count) const {
        std::memcpy(destination, GetPayload(), static_cast<std::size_t>(count));
        return count;
    }
};

// The kernel's side: called by the module on the thread that is inside the module (during
// HandleEvent, WaitForEvents, or while a request waits for its reply). The message is valid for the
// duration of the call only.
class DcuMessageSink {
  public:
    virtual ~DcuMessageSink() = default;
    virtual int OnDcuMessage(DcuMessage *message) = 0;
};

// One word operation: word := (word AND NOT w1) OR w2 at address w0; result is the word the unit
// answers; flag selects the unit's access path.
struct WordIOOperation {
    std::uint32_t w0 = 0;
    std::uint32_t w1 = 0;
    std::uint32_t w2 = 0;
    std::uint32_t result = 0;
    int flag = 0;
};

// Memory access of the module object, its second interface.
class TapMemoryAccess {
  public:
    virtual ~TapMemoryAccess() = default;
    virtual int PeekBytes(std::uint32_t address, void *buffer, int length, int flag) = 0;
    virtual int PokeBytes(std::uint32_t address, const void *buffer, int length, int flag) = 0;
    // With result: one immediate operation whose answer is stored there. Without: queued.
    virtual int SingleWordIO(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, int flag,
                             std::uint32_t *result) = 0;
};

class TapMonitor : public EventObject, public TapMemoryAccess {
  public:
    static constexpr int kErrorTextSize = 128;

    // The object starts with "unknown error" and registers itself in its own dispatcher.
    explicit TapMonitor(DcuMessageSink *sink) : sink(sink) {
        std::strcpy(errorText, "unknown error");
        dispatcher.AddEventObject(this);
    }
    // The module's class deletes its link.
    ~TapMonitor() override { dispatcher.RemoveEventObject(this); }
    TapMonitor(const TapMonitor &) = delete;
    TapMonitor &operator=(const TapMonitor &) = delete;

    // The dispatcher's view of the module: its link's handle, its readiness poll, one event.
    int GetHandles(WaitHandle *handles, int max) final { return GetEventHandles(handles, max); }
    int IsReady() final { return PrepareWait(); }

    // Stores the link's event handle when max is at least 1 and handles is given: 1; else 0.
    virtual int GetEventHandles(WaitHandle *handles, int max) = 0;
    virtual int PrepareWait() = 0;
    // 0 when the link to the unit has gone.
    int HandleEvent(WaitHandle which) override = 0;
    virtual int Connect(const char *resource, const char *parameters) = 0;
    virtual int Disconnect() = 0;
    virtual int SetCore(std::uint32_t a, std::uint32_t b, std::uint32_t c) = 0;
    virtual int GetMaxBlockSize() { return 1000; }
    virtual int FlushWordIOStore() = 0;
    virtual int Reset() = 0;
    virtual int GetDeviceId(std::uint32_t *id) = 0;
    virtual int GetPrivateID(std::uint32_t *privateId, std::uint32_t *optionId, std::uint32_t *extraId) = 0;
    virtual std::uint32_t JtagCtrk(std::uint32_t a, std::uint32_t b) = 0;
    virtual int WordIO(int count, WordIOOperation *operations) = 0;
    virtual int MemSet(std::uint32_t address, int value, std::uint32_t count, int flag) = 0;
    virtual int MemFill(std::uint32_t address, std::uint32_t count, const void *pattern, int patternLength,
                        int flag) = 0;
    virtual int ReservedMemOp(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
    virtual std::uint32_t MemSearch(std::uint32_t address, std::uint32_t count, const void *pattern,
                                    int patternLength, int flag) = 0;
    virtual int MemCompare(std::uint32_t a, std::uint32_t b, std::uint32_t c, int flag) = 0;
    virtual int MemCopy(std::uint32_t a, std::uint32_t b, std::uint32_t c, int flag) = 0;
    virtual int SetHostedMemoryRange(std::uint32_t a, std::uint32_t b) = 0;
    virtual int ProfileSendTree(const void *buffer, int length) = 0;
    virtual int ProfileGetTree(void **buffer, int *length) = 0;
    virtual int ProfileStop() = 0;
    virtual int ProfileStart() = 0;
    // The last error text (at most 127 characters).
    virtual const char *GetErrorText() { return errorText; }
    // One Wait of the object's own dispatcher, at most the given seconds.
    virtual int WaitForEvents(int seconds) { return dispatcher.Wait(seconds); }

    // Copies a text of fewer than 128 characters; a longer one becomes "SetError - String Too Long".
    void SetError(const char *text) {
        if (!text)
            text = "";
        if (std::strlen(text) >= kErrorTextSize)
            text = "SetError - String Too Long";
        std::strcpy(errorText, text);
    }

    TransportLink *link = nullptr; // owned by the module's class
    DcuMessageSink *sink;          // the kernel's, not owned
    int connected = 0;
    int linkOpened = 0;
    int privateIdSupported = 0;
    EventDispatcher dispatcher;
    char errorText[kErrorTextSize] = {};
};

// The factory every module library exports as "CreateTM_<kind>": (0, sink, debug flag, 1, 1).
using CreateTMFunction = TapMonitor *(*)(std::intptr_t, DcuMessageSink *, std::intptr_t, std::intptr_t,
                                         std::intptr_t);
