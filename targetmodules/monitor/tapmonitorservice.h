// The host side of the tap monitor protocol: every operation of the module object as one request
// to the monitor program of a JTAG interface unit, with its reply, over the object's transport link.
//
// A request goes out whole; its reply starts with the request's opcode with bit 7 set. Replies are
// matched by opcode only: messages with another opcode (unsolicited debug-unit messages, replies to
// requests sent without waiting) are skipped while a reply is awaited. The unit announces debug-unit
// messages itself (opcode 0x28) on a link that signals arriving data; on any other link a polling
// thread wakes the main loop now and then, and the main loop asks for held messages (opcode 35).
// All protocol traffic runs on the thread that calls the object.
#pragma once

#include "support/events/thread.h"
#include "targetmodules/interface/tapmonitor.h"
#include "targetmodules/monitor/devicelink.h"
#include "targetmodules/monitor/framers.h"
#include "targetmodules/monitor/messagebuffer.h"
#include "targetmodules/monitor/semaphore.h"

#include <atomic>
#include <cstdarg>
#include <memory>
#include <vector>

// Request opcodes.
enum MonitorOpcode : std::uint8_t {
    kOpConnect = 1,
    kOpDisconnect = 2,
    kOpJtagCtrk = 4,
    kOpPeekBytes = 5,
    kOpPokeBytes = 6,
    kOpWordIO = 7,
    kOpFlushWordIOStore = 8,
    kOpMemSet = 17,
    kOpServerPeekBytes = 18,
    kOpServerPokeBytes = 19,
    kOpServerAllocateMem = 20,
    kOpServerDeleteMem = 21,
    kOpProfileSendTree = 22,
    kOpProfileGetTree = 23,
    kOpProfileStart = 24,
    kOpProfileStop = 25,
    kOpSetCore = 26,
    kOpMemFill = 27,
    kOpMemSearch = 29,
    kOpMemCompare = 30,
    kOpMemCopy = 31,
    kOpReset = 32,
    kOpGetDeviceId = 33,
    kOpSetHostedMemoryRange = 34,
    kOpPollDcuMessage = 35,
    kOpGetRemoteError = 36,
    kOpGetPrivateID = 38,
    kOpDcuMessage = 0x28, // sent by the unit unasked
    kOpReplyBit = 0x80,
};

inline constexpr int kMaxWordIOOperations = 64;
inline constexpr int kWordStoreSize = 50;
inline constexpr int kServerPiece = 1000;
inline constexpr int kDefaultTimeoutSeconds = 60;
inline constexpr int kMaxPollInterval = 2000;
// The largest profile tree fetched from the unit.
inline constexpr std::uint32_t kMaxProfileTree = 16u * 1024 * 1024;

// TMTimeout's reading rule: from the last character to the first, a digit adds its value at the
// current place and moves the place up, a blank counts as the digit 0, '-' negates what was
// gathered so far, anything else is skipped. None gives the default of 60.
int ParseTimeoutSetting(const char *text);

class TapMonitorService : public TapMonitor, public Runnable {
  public:
    // Reads TMTimeout and TMDebug.
    explicit TapMonitorService(DcuMessageSink *sink);
    ~TapMonitorService() override;

    int GetEventHandles(WaitHandle *handles, int max) override;
    int PrepareWait() override;
    int HandleEvent(WaitHandle which) override;
    // The protocol part of a connection, once link is set and open: request 1 with the parameters.
    int Connect(const char *resource, const char *parameters) override;
    int Disconnect() override;
    int SetCore(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;
    int FlushWordIOStore() override;
    int Reset() override;
    int GetDeviceId(std::uint32_t *id) override;
    int GetPrivateID(std::uint32_t *privateId, std::uint32_t *optionId, std::uint32_t *extraId) override;
    std::uint32_t JtagCtrk(std::uint32_t a, std::uint32_t b) override;
    int WordIO(int count, WordIOOperation *operations) override;
    int MemSet(std::uint32_t address, int value, std::uint32_t count, int flag) override;
    int MemFill(std::uint32_t address, std::uint32_t count, const void *pattern, int patternLength,
                int flag) override;
    std::uint32_t MemSearch(std::uint32_t address, std::uint32_t count, const void *pattern,
                            int patternLength, int flag) override;
    int MemCompare(std::uint32_t a, std::uint32_t b, std::uint32_t c, int flag) override;
    int MemCopy(std::uint32_t a, std::uint32_t b, std::uint32_t c, int flag) override;
    int SetHostedMemoryRange(std::uint32_t a, std::uint32_t b) override;
    int ProfileSendTree(const void *buffer, int length) override;
    int ProfileGetTree(void **buffer, int *length) override;
    int ProfileStop() override;
    int ProfileStart() override;

    int PeekBytes(std::uint32_t address, void *buffer, int length, int flag) override;
    int PokeBytes(std::uint32_t address, const void *buffer, int length, int flag) override;
    int SingleWordIO(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, int flag,
                     std::uint32_t *result) override;

    // The polling thread's body and its stop.
    void Run() override;
    void Stop() override;

    // The internal requests: server memory on the unit, held debug-unit messages, the unit's text
    // of its last failure.
    int ServerPeekBytes(std::uint32_t address, void *buffer, int length);
    int ServerPokeBytes(std::uint32_t address, const void *buffer, int length);
    std::uint32_t ServerAllocateMem(std::uint32_t size);
    int ServerDeleteMem(std::uint32_t address);
    int PollDcuMessage(DcuMessage *message);
    int GetRemoteError(char *text, int size);

    // Sends the request and waits for the reply to its opcode (the reply buffer then reads from
    // behind the opcode byte); 1, or 0 with "target is not responding".
    int DoSyncOp(MessageBuffer &request, int opcode);
    // Sends the request without waiting (in polled mode through DoSyncOp, but for Disconnect).
    int DoAsyncOp(MessageBuffer &request, int opcode);
    // Waits until a message with the reply opcode of the request has come (WaitForReply::ReadMessage).
    int ReadReply(int opcode);
    // Reads one message into the reply buffer and hands a debug-unit message to the sink.
    int ReceiveMessage(int timeoutSeconds);

    // Builds a transport link over the device link and framer, opens it with the resource and, on
    // success, continues with the protocol part of Connect. Device or framer missing: "cannot create
    // <deviceClass>"; a link that fails to open leaves the device link's own text, or "cannot open
    // link" when it left none. Everything made so far is deleted on failure.
    int ConnectOver(std::unique_ptr<DeviceLink> device, const char *deviceClass,
                    std::unique_ptr<Framer> framer, const char *resource, const char *parameters,
                    const char *transportFailure = "cannot create TransportLink");

    int TimeoutSeconds() const { return timeoutSeconds_; }
    bool Debugging() const { return debug_; }
    bool Polled() const { return polled != 0; }
    int PollInterval() const { return pollInterval.load(); }
    int WordStoreCount() const { return wordStoreCount; }

  protected:
    // Closes the link when this object opened it: 0 without a link or when closing failed, else 1.
    int CloseLink();
    // An "Info> " line when TMDebug is set.
    void Trace(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void SetErrorf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // A negative reply: the unit's text through request 36, "<operation> : <text>", or
    // "<operation> : failed" when that request fails too.
    void FailWithRemoteError(const char *operation);
    bool CheckConnected();
    // A failed operation's trace line.
    int Failed(const char *operation);

    MessageBuffer reply;
    MessageBuffer request;
    MessageBuffer storeRequest;
    std::uint8_t lastReplyOpcode = 0;
    int messageReceived = 0;
    WordIOOperation wordStore[kWordStoreSize];
    int wordStoreCount = 0;
    std::vector<unsigned char> profileBuffer;
    std::unique_ptr<Thread> pollingThread;
    Semaphore serviceLock{true};
    int polled = 0;
    std::atomic<int> pollInterval{1};
    Semaphore pollGo{false};
    Semaphore pollStop{false};
    int armedReads = 0;
    std::atomic<int> running{0};

  private:
    void DeliverDcuMessage();

    int timeoutSeconds_;
    bool debug_;
};
