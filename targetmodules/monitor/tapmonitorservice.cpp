/*
 * Turns each tap monitor operation into a request message, sends it over the transport link and
 * reads the answer back from one shared reply buffer. Operations fill request, then go through
 * DoSyncOp, which waits for the matching reply, or DoAsyncOp, which as a rule only sends. Word
 * operations without a result gather in a store that is flushed ahead of the next request. Because
 * request and reply are shared, an operation must take what it needs from reply before it starts
 * another exchange. On links that don't signal arrivals, a second thread only wakes the main loop,
 * which does the asking.
 */
#include "targetmodules/monitor/tapmonitorservice.h"

#include "support/base/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>

namespace {

const char kNotResponding[] = "target is not responding";
const char kNotConnected[] = "Tap monitor not connected";

// The dispatcher's and the links' time-out for a TMTimeout value: negative waits for ever.
int WaitSeconds(int seconds) { return seconds < 0 ? -1 : seconds; }

} // namespace

// Reads from the right, so place is the weight of the next digit: "12" gives 2 * 1 + 1 * 10 = 12,
// and "1 5" gives 5 + 1 * 100 = 105. In "-5" the sign comes last and turns 5 into -5, which means
// waiting for ever. A text without digits gives 0, not the default; only a null text gives that.
int ParseTimeoutSetting(const char *text) {
    if (!text)
        return kDefaultTimeoutSeconds;
    int value = 0;
    int place = 1;
    for (std::size_t i = std::strlen(text); i-- > 0;) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            value += (c - '0') * place;
            place *= 10;
        } else if (c == ' ') {
            place *= 10;
        } else if (c == '-') {
            value = -value;
        }
    }
    return value;
}

// Both settings are read once, here, so later changes to the environment have no effect on this
// object. TMDebug counts by being present, whatever its value.
TapMonitorService::TapMonitorService(DcuMessageSink *sink)
    : TapMonitor(sink), timeoutSeconds_(ParseTimeoutSetting(std::getenv("TMTimeout"))),
      debug_(std::getenv("TMDebug") != nullptr) {}

TapMonitorService::~TapMonitorService() {
    // The polling thread has to go before link is deleted, because Run signals through that
    // pointer.
    if (pollingThread)
        pollingThread->Stop();
    pollingThread.reset();
    delete link;
}

int TapMonitorService::GetEventHandles(WaitHandle *handles, int max) {
    if (!link || !handles || max < 1)
        return 0;
    // The handle is stored even when it is not valid; only the return value tells the caller
    // whether handles[0] may be used.
    handles[0] = link->GetEventHandle();
    return handles[0].IsValid() ? 1 : 0;
}

int TapMonitorService::CloseLink() {
    if (!link)
        return 0;
    if (linkOpened) {
        // Cleared before closing, so a close that fails is not tried a second time and a later
        // call returns 1. The link object itself stays until the destructor or the next
        // ConnectOver deletes it.
        linkOpened = 0;
        if (!link->Close())
            return 0;
    }
    return 1;
}

void TapMonitorService::Trace(const char *format, ...) {
    if (!debug_)
        return;
    // Longer lines are cut to 511 characters. The finished text goes out through "%s", so a
    // percent sign in it is not read as a format again.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    InfoPrintf("%s", text);
}

void TapMonitorService::SetErrorf(const char *format, ...) {
    // Long enough for any text SetError would still take, so that a longer one is seen as too long.
    char text[kErrorTextSize + 300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SetError(text);
}

// Returns 0 so that callers can trace and fail in one statement. It leaves the error text alone,
// which keeps the more exact one set by DoSyncOp or the caller.
int TapMonitorService::Failed(const char *operation) {
    Trace("TapMonitorService::%s : FAILED\n", operation);
    return 0;
}

bool TapMonitorService::CheckConnected() {
    if (connected && link)
        return true;
    SetError(kNotConnected);
    return false;
}

// Runs a whole exchange of its own and so overwrites both request and reply. Call it only when
// nothing more is needed from the reply that reported the failure.
void TapMonitorService::FailWithRemoteError(const char *operation) {
    char text[256];
    if (GetRemoteError(text, sizeof text))
        SetErrorf("%s : %s", operation, text);
    else
        SetErrorf("%s : failed", operation);
}

// ---- Exchanges ----

int TapMonitorService::DoSyncOp(MessageBuffer &message, int opcode) {
    // Word operations stored earlier must reach the unit before this request, or the unit would
    // see them out of order. This has to happen before serviceLock is taken: in polled mode the
    // flush itself comes back through DoSyncOp, and the lock can't be taken twice, even by the
    // same thread.
    FlushWordIOStore();
    if (!link) {
        SetError(kNotConnected);
        return 0;
    }
    serviceLock.Wait(-1);
    int result = 0;
    if (!message.Send(*link, timeoutSeconds_, kReadPlain)) {
        Trace("DoSyncOp(0x%x, %d) - Write failed\n",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&message)), opcode);
        SetError(kNotResponding);
    } else if (!ReadReply(opcode)) {
        Trace("DoSyncOp(0x%x, %d) - Wait timed out\n",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&message)), opcode);
        SetError(kNotResponding);
    } else {
        result = 1;
    }
    serviceLock.Release();
    return result;
}

int TapMonitorService::DoAsyncOp(MessageBuffer &message, int opcode) {
    FlushWordIOStore();
    // In polled mode the reply is collected at once, so it isn't left on the link for a later
    // wait. Disconnect is the exception and is sent without waiting in either mode.
    if (polled && opcode != kOpDisconnect)
        return DoSyncOp(message, opcode);
    if (!link) {
        SetError(kNotConnected);
        return 0;
    }
    if (!message.Send(*link, timeoutSeconds_, kReadPlain)) {
        Trace("DoAsyncOp(0x%x, %d) - Write failed\n",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&message)), opcode);
        SetError(kNotResponding);
        return 0;
    }
    // Success means only that the message was sent. A reply that comes later is passed over by
    // ReadReply, since its opcode doesn't match the one awaited.
    return 1;
}

int TapMonitorService::ReadReply(int opcode) {
    // The reply to kOpWordIO (7), for example, is awaited as 0x87. An unasked debug-unit message,
    // 0x28, lacks bit 7 and so can never be taken for a reply.
    const std::uint8_t wanted = static_cast<std::uint8_t>(opcode | kOpReplyBit);
    for (;;) {
        // Cleared on each pass because, without polling, this field is the only sign that the
        // dispatcher's wait led through HandleEvent to a message being read. If it is still 0
        // afterwards, something else woke the dispatcher, and lastReplyOpcode would be that of an
        // older message.
        messageReceived = 0;
        if (polled) {
            if (!ReceiveMessage(timeoutSeconds_)) {
                std::printf("WaitForReply::ReadMessage failed\n");
                std::fflush(stdout);
                return 0;
            }
        } else {
            // The time-out starts anew on each pass, so it limits the wait for the next event and
            // not the whole wait for the reply.
            if (dispatcher.Wait(WaitSeconds(timeoutSeconds_)) <= 0)
                return 0;
            // A link that has gone stays readable for ever; nothing more can come from it.
            if (!messageReceived) {
                int code = reply.GetErrorCode();
                if (code == kLinkClosed || code == kLinkNotOpen)
                    return 0;
                continue;
            }
        }
        if (lastReplyOpcode == wanted) {
            // Puts reading back just behind the opcode byte, where the operations expect their
            // first result.
            reply.readPos = 1;
            return 1;
        }
    }
}

// The single place where messages enter reply, used by ReadReply in polled mode and by HandleEvent
// otherwise. Each call overwrites the message before it.
int TapMonitorService::ReceiveMessage(int timeoutSeconds) {
    messageReceived = reply.Receive(*link, WaitSeconds(timeoutSeconds), kReadCollect);
    // An armed read counts as used up even when nothing was received, so that the next PrepareWait
    // arms the link again.
    if (armedReads > 0)
        --armedReads;
    if (messageReceived) {
        reply.BeginRead();
        reply.GetByte(&lastReplyOpcode);
        if (lastReplyOpcode == kOpDcuMessage)
            DeliverDcuMessage();
    }
    return messageReceived;
}

// Continues in reply behind the opcode byte that ReceiveMessage has taken: a length word, then
// that many bytes. A length of 0 is still delivered, as an empty message.
void TapMonitorService::DeliverDcuMessage() {
    std::uint32_t length = 0;
    if (!reply.GetWord(&length))
        return;
    // The unit's length is checked against the message area and against what really came.
    if (length > static_cast<std::uint32_t>(DcuMessage::kDataSize) ||
        length > static_cast<std::uint32_t>(reply.Remaining())) {
        Trace("DCU message of %d bytes dropped\n", static_cast<int>(length));
        return;
    }
    DcuMessage message;
    message.length = length;
    if (length > 0)
        reply.GetBytes(message.data, static_cast<int>(length));
    // The message lives on this stack frame, so the sink may use the pointer only during the call.
    // When a reply is being awaited, DoSyncOp holds serviceLock here, so a sink must not start
    // another synchronous operation from this call.
    if (sink)
        sink->OnDcuMessage(&message);
}

int TapMonitorService::PrepareWait() {
    // Sends stored word operations before the caller goes to sleep; otherwise they would stay here
    // until some later request.
    FlushWordIOStore();
    // At most one read is armed at a time; armedReads stays 1 until ReceiveMessage has run.
    if (link && armedReads == 0) {
        reply.Receive(*link, 0, kReadArm);
        armedReads = 1;
    }
    return 0;
}

// Returns 0 only when the link turns out to be closed or not open. Having no link, or reading
// nothing from a live one, counts as handled and gives 1.
int TapMonitorService::HandleEvent(WaitHandle which) {
    if (!link)
        return 1;
    if (!polled) {
        // A call for readiness alone (no handle) reads nothing: a closed link's handle is no
        // handle either, and must not match it.
        if (which.IsValid() && which == link->GetEventHandle() && !ReceiveMessage(0)) {
            // A link that has gone stays readable for ever: the caller learns it here.
            int code = reply.GetErrorCode();
            if (code == kLinkClosed || code == kLinkNotOpen) {
                SetError(kNotResponding);
                return 0;
            }
        }
        return 1;
    }
    // Polled mode asks for one held message on each event. A message sets the interval back to 1;
    // an empty poll doubles it: 1, 2, 4 and so on to 1024, then 2048, where it stays because that
    // is no longer below kMaxPollInterval.
    DcuMessage message;
    if (PollDcuMessage(&message) > 0) {
        if (sink)
            sink->OnDcuMessage(&message);
        pollInterval = 1;
    } else if (pollInterval < kMaxPollInterval) {
        pollInterval = pollInterval * 2;
    }
    // The event is cleared before the thread is let go. In the other order the thread could signal
    // again first, that signal would be wiped out, and the thread would wait on pollGo with nobody
    // left to release it.
    link->ClearEvent();
    pollGo.Release();
    return 1;
}

// ---- The polling thread ----

void TapMonitorService::Run() {
    // Linux keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), "TMS Polling Thr");
    // Each round signals the link once and then sleeps until HandleEvent has dealt with it, so
    // signals don't pile up. The thread sends and reads no messages itself.
    while (running) {
        int interval = pollInterval;
        // Intervals up to 1000 cause no pause. With the doubling in HandleEvent, ten empty polls
        // in a row bring the interval to 1024 and a pause of 1024 / 1000 = 1 second; one more
        // gives 2048 and 2 seconds. Waiting on pollStop instead of sleeping lets Stop cut the
        // pause short.
        if (interval > 1000)
            pollStop.Wait(interval / 1000);
        // Checked again because the pause may have ended through Stop, after which the link must
        // not be signalled.
        if (!running)
            break;
        if (link)
            link->SignalEvent();
        pollGo.Wait(-1);
    }
}

void TapMonitorService::Stop() {
    // Cleared before the releases, so the thread finds it 0 when it wakes. Both semaphores are
    // released because the thread may be waiting on either, and a release made before it gets
    // there is remembered.
    running = 0;
    pollStop.Release();
    pollGo.Release();
}

// ---- Connection ----

int TapMonitorService::ConnectOver(std::unique_ptr<DeviceLink> device, const char *deviceClass,
                                   std::unique_ptr<Framer> framer, const char *resource,
                                   const char *parameters, const char *transportFailure) {
    if (!device) {
        SetErrorf("cannot create %s", deviceClass);
        return 0;
    }
    // Kept as a plain pointer because device is moved into the transport link below, while the
    // error text is still wanted from it. It must not be used once transport is deleted.
    DeviceLink *deviceLink = device.get();
    auto *transport = new (std::nothrow) TransportLink(std::move(device), std::move(framer));
    if (!transport || !transport->GetFramer()) {
        delete transport;
        SetError(transportFailure);
        return 0;
    }
    if (!transport->Open(resource)) {
        // Fetched before transport is deleted, since the device link that supplies the text now
        // belongs to it.
        const char *text = deviceLink->GetErrorText();
        SetError(text && *text ? text : "cannot open link");
        delete transport;
        return 0;
    }
    // The former link is replaced only once the new one is open, so a failure above leaves it in
    // place.
    delete link;
    link = transport;
    linkOpened = 1;
    // The qualified name bypasses virtual dispatch. A derived class whose own Connect calls
    // ConnectOver would otherwise be entered again from here without end.
    return TapMonitorService::Connect(resource, parameters);
}

int TapMonitorService::Connect(const char *, const char *parameters) {
    if (!link) {
        SetError("cannot open link");
        return 0;
    }
    // Has to be settled before the first exchange, because ReadReply and DoAsyncOp choose their
    // way by it. A link that answers 0 to this control does not signal arrivals and is polled.
    polled = link->Control(kControlSignalsArrivals, 0) == 0 ? 1 : 0;
    request.BeginWrite();
    request.PutByte(kOpConnect);
    request.PutWord(static_cast<std::uint32_t>(polled));
    // A negative time-out goes out as its unsigned form, so -1 is sent as 0xFFFFFFFF.
    request.PutWord(static_cast<std::uint32_t>(timeoutSeconds_));
    request.PutString(parameters ? parameters : "");
    if (!DoSyncOp(request, kOpConnect)) {
        Trace("TapMonitorService::Connect : FAILED\n");
        return 0;
    }
    bool ok = false;
    reply.GetBool(&ok);
    connected = ok ? 1 : 0;
    if (polled) {
        pollInterval = 1;
        // Set before the thread exists, so that a Stop coming before the thread runs is not lost.
        running = 1;
        pollingThread = std::make_unique<Thread>(this, false);
        if (!pollingThread->Start()) {
            pollingThread.reset();
            Trace("TapMonitorService::Connect : could not create polling thread\n");
            return 0;
        }
    }
    if (!connected)
        SetError("target not available");
    return connected;
}

int TapMonitorService::Disconnect() {
    if (!connected) {
        SetError(kNotConnected);
        return 0;
    }
    // The thread is stopped first so that it no longer signals a link about to be closed.
    if (pollingThread) {
        pollingThread->Stop();
        pollingThread.reset();
    }
    request.BeginWrite();
    request.PutByte(kOpDisconnect);
    // Stored word operations still go out ahead of this request. If sending fails, connected stays
    // set and the link is not closed, so the caller can call Disconnect again.
    if (!DoAsyncOp(request, kOpDisconnect)) {
        Trace("TapMonitorService::Disconnect : FAILED\n");
        return 0;
    }
    connected = 0;
    return CloseLink();
}

// ---- Requests ----

int TapMonitorService::SetCore(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // Like several requests below, this one doesn't ask whether the unit is connected; DoSyncOp
    // only insists on a link. When the unit answers no, 0 is returned without a new error text.
    request.BeginWrite();
    request.PutByte(kOpSetCore);
    request.PutWord(a);
    request.PutWord(b);
    request.PutWord(c);
    if (!DoSyncOp(request, kOpSetCore))
        return Failed("SetCore");
    bool ok = false;
    reply.GetBool(&ok);
    return ok ? 1 : 0;
}

int TapMonitorService::Reset() {
    request.BeginWrite();
    request.PutByte(kOpReset);
    if (!DoSyncOp(request, kOpReset))
        return Failed("Reset");
    return 1;
}

int TapMonitorService::GetDeviceId(std::uint32_t *id) {
    request.BeginWrite();
    request.PutByte(kOpGetDeviceId);
    if (!DoSyncOp(request, kOpGetDeviceId))
        return Failed("GetDeviceId");
    bool ok = false;
    std::uint32_t value = 0;
    reply.GetBool(&ok);
    reply.GetWord(&value);
    // Stored even when the unit's flag says no, so the value counts only if the return is 1. A
    // failed exchange leaves *id untouched.
    if (id)
        *id = value;
    return ok ? 1 : 0;
}

int TapMonitorService::GetPrivateID(std::uint32_t *privateId, std::uint32_t *optionId,
                                    std::uint32_t *extraId) {
    // Without support no request is sent and no error text is set; the 0 and the trace line are
    // the only signs.
    if (!privateIdSupported) {
        Trace("TapMonitorService::GetPrivateID not supported\n");
        return 0;
    }
    request.BeginWrite();
    request.PutByte(kOpGetPrivateID);
    if (!DoSyncOp(request, kOpGetPrivateID))
        return Failed("GetPrivateID");
    std::uint8_t status;
    std::uint32_t ids[3] = {};
    // Read to get past it to the three words; the return value does not depend on it.
    reply.GetByte(&status);
    for (std::uint32_t &id : ids)
        reply.GetWord(&id);
    if (privateId)
        *privateId = ids[0];
    if (optionId)
        *optionId = ids[1];
    if (extraId)
        *extraId = ids[2];
    Trace("TapMonitorService::GetPrivateID\n privateid = 0x%08x optionid = 0x%08x extraid1 = 0x%08x\n",
          ids[0], ids[1], ids[2]);
    return 1;
}

// Returns the unit's word as it came. A failed exchange gives 0 too, so the return value alone
// can't tell that from a zero word.
std::uint32_t TapMonitorService::JtagCtrk(std::uint32_t a, std::uint32_t b) {
    request.BeginWrite();
    request.PutByte(kOpJtagCtrk);
    request.PutWord(a);
    request.PutWord(b);
    if (!DoSyncOp(request, kOpJtagCtrk))
        return static_cast<std::uint32_t>(Failed("JtagCtrk"));
    std::uint32_t result = 0;
    reply.GetWord(&result);
    return result;
}

int TapMonitorService::PeekBytes(std::uint32_t address, void *buffer, int length, int flag) {
    if (!CheckConnected())
        return Failed("PeekBytes");
    request.BeginWrite();
    request.PutByte(kOpPeekBytes);
    request.PutWord(address);
    request.PutWord(static_cast<std::uint32_t>(length));
    request.PutBool(flag != 0);
    if (!DoSyncOp(request, kOpPeekBytes))
        return Failed("PeekBytes");
    bool ok = false;
    reply.GetBool(&ok);
    if (!ok) {
        FailWithRemoteError("PeekBytes");
        return Failed("PeekBytes");
    }
    // A reply shorter than asked is a failure: if 8 bytes are wanted and GetBytes returns 6, the
    // call ends with 0. A length of 0 succeeds without touching buffer.
    if (length < 0 || (length > 0 && reply.GetBytes(buffer, length) != length)) {
        SetError("PeekBytes cannot unpack data");
        return Failed("PeekBytes");
    }
    return 1;
}

int TapMonitorService::PokeBytes(std::uint32_t address, const void *buffer, int length, int flag) {
    if (!CheckConnected())
        return Failed("PokeBytes");
    request.BeginWrite();
    request.PutByte(kOpPokeBytes);
    request.PutWord(address);
    request.PutWord(static_cast<std::uint32_t>(length));
    request.PutBool(flag != 0);
    // Checked before anything is sent, so data that doesn't fit the message never goes out in
    // part.
    if (length < 0 || (length > 0 && request.PutBytes(buffer, length) != length)) {
        SetError("PokeBytes cannot pack data");
        return Failed("PokeBytes");
    }
    // Sent without asking the unit how it went: 1 does not prove that the bytes were written. Even
    // in polled mode, where the reply is awaited, its contents are not read.
    if (!DoAsyncOp(request, kOpPokeBytes))
        return Failed("PokeBytes");
    return 1;
}

int TapMonitorService::SingleWordIO(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, int flag,
                                    std::uint32_t *result) {
    if (!CheckConnected())
        return 0;
    // A caller that wants the result gets a full exchange at once, and DoSyncOp flushes the store
    // ahead of it, so the order of the calls is kept. Without a result pointer the operation is
    // only stored, and 1 means no more than that.
    if (result) {
        WordIOOperation operation{w0, w1, w2, 0, flag};
        if (!WordIO(1, &operation))
            return 0;
        *result = operation.result;
        return 1;
    }
    // The store holds 50. The 51st operation first sends those 50, which sets the count to 0, and
    // then becomes entry 0. If that flush fails, the new operation is not stored.
    if (wordStoreCount == kWordStoreSize && !FlushWordIOStore())
        return 0;
    wordStore[wordStoreCount++] = WordIOOperation{w0, w1, w2, 0, flag};
    return 1;
}

int TapMonitorService::FlushWordIOStore() {
    if (wordStoreCount == 0)
        return 1;
    // Uses a buffer of its own because the flush is called from DoSyncOp and DoAsyncOp, when
    // request is already filled with the message about to be sent.
    storeRequest.BeginWrite();
    storeRequest.PutByte(kOpFlushWordIOStore);
    storeRequest.PutWord(static_cast<std::uint32_t>(wordStoreCount));
    for (int i = 0; i < wordStoreCount; ++i) {
        storeRequest.PutWord(wordStore[i].w0);
        storeRequest.PutWord(wordStore[i].w1);
        storeRequest.PutWord(wordStore[i].w2);
        storeRequest.PutBool(wordStore[i].flag != 0);
    }
    // Must be 0 before DoAsyncOp, which calls this method again and would otherwise recurse
    // without end. It also means that operations whose sending fails are dropped and not sent
    // again later.
    wordStoreCount = 0;
    if (!DoAsyncOp(storeRequest, kOpFlushWordIOStore)) {
        SetError("Tap monitor cannot FlushWordIOStore");
        return 0;
    }
    return 1;
}

int TapMonitorService::WordIO(int count, WordIOOperation *operations) {
    if (!CheckConnected())
        return Failed("WordIO");
    // Refused as a whole before anything is built: 64 operations pass, 65 don't. A negative count
    // is treated as 0, and a count of 0 still makes an exchange with the unit.
    if (count > kMaxWordIOOperations) {
        SetError("Too many WordIO operations");
        return Failed("WordIO");
    }
    if (count < 0)
        count = 0;
    request.BeginWrite();
    request.PutByte(kOpWordIO);
    request.PutWord(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        request.PutWord(operations[i].w0);
        request.PutWord(operations[i].w1);
        request.PutWord(operations[i].w2);
        request.PutBool(operations[i].flag != 0);
    }
    if (!DoSyncOp(request, kOpWordIO))
        return Failed("WordIO");
    bool ok = false;
    reply.GetBool(&ok);
    if (!ok) {
        FailWithRemoteError("WordIO");
        return Failed("WordIO");
    }
    // Results come back in the order of the operations. If one is missing, those before it have
    // already been stored, though the call returns 0.
    for (int i = 0; i < count; ++i) {
        if (!reply.GetWord(&operations[i].result)) {
            SetError("WordIO cannot unpack data");
            return Failed("WordIO");
        }
    }
    return 1;
}

int TapMonitorService::MemSet(std::uint32_t address, int value, std::uint32_t count, int flag) {
    if (!CheckConnected())
        return Failed("MemSet");
    request.BeginWrite();
    request.PutByte(kOpMemSet);
    request.PutWord(address);
    // Only the low byte is sent, as with memset: 0x1FF and -1 both become 0xFF.
    request.PutByte(static_cast<std::uint8_t>(value));
    request.PutWord(count);
    request.PutBool(flag != 0);
    if (!DoSyncOp(request, kOpMemSet))
        return Failed("MemSet");
    bool ok = false;
    reply.GetBool(&ok);
    if (!ok) {
        FailWithRemoteError("MemSet");
        return Failed("MemSet");
    }
    return 1;
}

int TapMonitorService::MemFill(std::uint32_t address, std::uint32_t count, const void *pattern,
                               int patternLength, int flag) {
    auto failed = [this] {
        Trace("TapMonitor::MemFill : FAILED\n");
        return 0;
    };
    if (!CheckConnected())
        return failed();
    // A missing pattern or a negative length becomes an empty pattern, and the unit is sent length
    // 0 with no bytes behind it.
    if (!pattern || patternLength < 0)
        patternLength = 0;
    request.BeginWrite();
    request.PutByte(kOpMemFill);
    request.PutWord(address);
    request.PutWord(count);
    request.PutWord(static_cast<std::uint32_t>(patternLength));
    request.PutBool(flag != 0);
    if (patternLength > 0 && request.PutBytes(pattern, patternLength) != patternLength) {
        SetError("MemFill cannot pack data");
        return failed();
    }
    // Not waited for in the normal mode, so 1 means the request was sent, not that the memory has
    // been filled.
    if (!DoAsyncOp(request, kOpMemFill))
        return failed();
    return 1;
}

std::uint32_t TapMonitorService::MemSearch(std::uint32_t address, std::uint32_t count, const void *pattern,
                                           int patternLength, int flag) {
    if (!pattern || patternLength < 0)
        patternLength = 0;
    request.BeginWrite();
    request.PutByte(kOpMemSearch);
    request.PutWord(address);
    request.PutWord(count);
    request.PutWord(static_cast<std::uint32_t>(patternLength));
    request.PutBool(flag != 0);
    if (patternLength > 0 && request.PutBytes(pattern, patternLength) != patternLength) {
        SetError("MemSearch cannot pack pattern data");
        return static_cast<std::uint32_t>(Failed("MemSearch"));
    }
    if (!DoSyncOp(request, kOpMemSearch))
        return static_cast<std::uint32_t>(Failed("MemSearch"));
    // A reply word of 0 and a failed request look the same to the caller, since both return 0.
    std::uint32_t result = 0;
    reply.GetWord(&result);
    return result;
}

int TapMonitorService::MemCompare(std::uint32_t a, std::uint32_t b, std::uint32_t c, int flag) {
    request.BeginWrite();
    request.PutByte(kOpMemCompare);
    request.PutWord(a);
    request.PutWord(b);
    request.PutWord(c);
    request.PutBool(flag != 0);
    if (!DoSyncOp(request, kOpMemCompare)) {
        Failed("MemCompare");
        // Kept apart from 0, which the unit's own answer may be. That answer is passed on as a
        // signed number, so 0xFFFFFFFF arrives as -1.
        return -2;
    }
    std::uint32_t result = 0;
    reply.GetWord(&result);
    return static_cast<int>(result);
}

int TapMonitorService::MemCopy(std::uint32_t a, std::uint32_t b, std::uint32_t c, int flag) {
    request.BeginWrite();
    request.PutByte(kOpMemCopy);
    request.PutWord(a);
    request.PutWord(b);
    request.PutWord(c);
    request.PutBool(flag != 0);
    if (!DoSyncOp(request, kOpMemCopy))
        return Failed("MemCopy");
    bool ok = false;
    reply.GetBool(&ok);
    return ok ? 1 : 0;
}

int TapMonitorService::SetHostedMemoryRange(std::uint32_t a, std::uint32_t b) {
    request.BeginWrite();
    request.PutByte(kOpSetHostedMemoryRange);
    request.PutWord(a);
    request.PutWord(b);
    if (!DoSyncOp(request, kOpSetHostedMemoryRange))
        return Failed("SetHostedMemoryRange");
    bool ok = false;
    reply.GetBool(&ok);
    return ok ? 1 : 0;
}

// ---- Server memory and profiles ----

int TapMonitorService::ServerPeekBytes(std::uint32_t address, void *buffer, int length) {
    auto *out = static_cast<unsigned char *>(buffer);
    // Large blocks go in pieces of at most kServerPiece: 2500 bytes are read as 1000, 1000 and 500
    // at offsets 0, 1000 and 2000. A length of 0 or less sends nothing and returns 1. After a
    // failure the pieces already read stay in buffer.
    for (int done = 0; done < length;) {
        int piece = std::min(length - done, kServerPiece);
        request.BeginWrite();
        request.PutByte(kOpServerPeekBytes);
        request.PutWord(address + static_cast<std::uint32_t>(done));
        request.PutWord(static_cast<std::uint32_t>(piece));
        if (!DoSyncOp(request, kOpServerPeekBytes))
            return Failed("ServerPeekBytes");
        // This reply has no success flag in front; the data starts right behind the opcode, and a
        // short piece is the sign of failure.
        if (reply.GetBytes(out + done, piece) != piece) {
            SetError("ServerPeekBytes cannot unpack data");
            return Failed("ServerPeekBytes");
        }
        done += piece;
    }
    return 1;
}

int TapMonitorService::ServerPokeBytes(std::uint32_t address, const void *buffer, int length) {
    const auto *in = static_cast<const unsigned char *>(buffer);
    for (int done = 0; done < length;) {
        int piece = std::min(length - done, kServerPiece);
        request.BeginWrite();
        request.PutByte(kOpServerPokeBytes);
        request.PutWord(address + static_cast<std::uint32_t>(done));
        request.PutWord(static_cast<std::uint32_t>(piece));
        if (request.PutBytes(in + done, piece) != piece) {
            SetError("ServerPokeBytes cannot pack data");
            return Failed("ServerPokeBytes");
        }
        if (!DoSyncOp(request, kOpServerPokeBytes))
            return Failed("ServerPokeBytes");
        // Every piece is confirmed before the next is sent. A refusal stops the loop, but the
        // pieces before it have already been accepted by the unit.
        bool ok = false;
        reply.GetBool(&ok);
        if (!ok) {
            FailWithRemoteError("ServerPokeBytes");
            return Failed("ServerPokeBytes");
        }
        done += piece;
    }
    return 1;
}

std::uint32_t TapMonitorService::ServerAllocateMem(std::uint32_t size) {
    request.BeginWrite();
    request.PutByte(kOpServerAllocateMem);
    request.PutWord(size);
    if (!DoSyncOp(request, kOpServerAllocateMem))
        return static_cast<std::uint32_t>(Failed("ServerAllocateMem"));
    std::uint32_t address = 0;
    reply.GetWord(&address);
    return address;
}

int TapMonitorService::ServerDeleteMem(std::uint32_t address) {
    request.BeginWrite();
    request.PutByte(kOpServerDeleteMem);
    request.PutWord(address);
    if (!DoAsyncOp(request, kOpServerDeleteMem))
        return Failed("ServerDeleteMem");
    return 1;
}

int TapMonitorService::ProfileSendTree(const void *buffer, int length) {
    if (length < 0)
        length = 0;
    // The tree travels in two steps: the bytes go into a block on the unit, then the request names
    // only its address and length. The block must therefore be filled before that request is sent.
    // Address 0 means the allocation failed.
    std::uint32_t address = ServerAllocateMem(static_cast<std::uint32_t>(length));
    if (address == 0) {
        SetError("ProfileSendTree cannot allocate server memory");
        return Failed("ProfileSendTree");
    }
    if (!ServerPokeBytes(address, buffer, length)) {
        SetError("ProfileSendTree cannot poke server memory");
        return Failed("ProfileSendTree");
    }
    request.BeginWrite();
    request.PutByte(kOpProfileSendTree);
    request.PutWord(address);
    request.PutWord(static_cast<std::uint32_t>(length));
    if (!DoSyncOp(request, kOpProfileSendTree))
        return Failed("ProfileSendTree");
    return 1;
}

int TapMonitorService::ProfileGetTree(void **buffer, int *length) {
    request.BeginWrite();
    request.PutByte(kOpProfileGetTree);
    if (!DoSyncOp(request, kOpProfileGetTree))
        return Failed("ProfileGetTree");
    bool ok = false;
    reply.GetBool(&ok);
    if (!ok) {
        FailWithRemoteError("ProfileGetTree");
        return Failed("ProfileGetTree");
    }
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    // Both words are taken out now because the ServerPeekBytes call below overwrites reply.
    reply.GetWord(&address);
    reply.GetWord(&size);
    // The unit's length is checked before anything is allocated.
    if (size > kMaxProfileTree) {
        SetError("ProfileGetTree cannot allocate local buffer");
        return Failed("ProfileGetTree");
    }
    try {
        profileBuffer.assign(size, 0);
    } catch (const std::bad_alloc &) {
        SetError("ProfileGetTree cannot allocate local buffer");
        return Failed("ProfileGetTree");
    }
    if (!ServerPeekBytes(address, profileBuffer.data(), static_cast<int>(size))) {
        SetError("ProfileGetTree cannot peek server data");
        return Failed("ProfileGetTree");
    }
    // The unit's copy is released only after it has been read. If that fails, the tree is already
    // here, so the call reports it on stderr and still succeeds.
    if (!ServerDeleteMem(address))
        std::fprintf(stderr, "ProfileGetTree cannot free server data\n");
    // The caller gets a pointer into profileBuffer, which this object owns: it must not be freed,
    // and it holds only until the next ProfileGetTree or the end of the object.
    if (buffer)
        *buffer = profileBuffer.data();
    if (length)
        *length = static_cast<int>(size);
    return 1;
}

int TapMonitorService::ProfileStart() {
    request.BeginWrite();
    request.PutByte(kOpProfileStart);
    if (!DoSyncOp(request, kOpProfileStart))
        return Failed("ProfileStart");
    return 1;
}

int TapMonitorService::ProfileStop() {
    request.BeginWrite();
    request.PutByte(kOpProfileStop);
    if (!DoSyncOp(request, kOpProfileStop))
        return Failed("ProfileStop");
    return 1;
}

// Returns the unit's count, but fetches a single message: a count of 3 still fills message once.
// No message, a failed exchange and a dropped message all give 0, so HandleEvent lengthens its
// interval in each case.
int TapMonitorService::PollDcuMessage(DcuMessage *message) {
    request.BeginWrite();
    request.PutByte(kOpPollDcuMessage);
    if (!DoSyncOp(request, kOpPollDcuMessage)) {
        SetError("Tap monitor cannot PollDcuMessage\n");
        return 0;
    }
    std::uint32_t count = 0;
    reply.GetWord(&count);
    if (count == 0)
        return 0;
    std::uint32_t length = 0;
    if (!reply.GetWord(&length))
        return 0;
    if (length > static_cast<std::uint32_t>(DcuMessage::kDataSize) ||
        length > static_cast<std::uint32_t>(reply.Remaining())) {
        Trace("DCU message of %d bytes dropped\n", static_cast<int>(length));
        return 0;
    }
    message->length = length;
    if (length > 0)
        reply.GetBytes(message->data, static_cast<int>(length));
    return static_cast<int>(count);
}

int TapMonitorService::GetRemoteError(char *text, int size) {
    request.BeginWrite();
    request.PutByte(kOpGetRemoteError);
    if (!DoSyncOp(request, kOpGetRemoteError))
        return Failed("GetRemoteError");
    // The unit's text ends at the area's last byte; what came is copied, never interpreted.
    int n = std::min(reply.Remaining(), size - 1);
    if (n < 0)
        n = 0;
    std::memcpy(text, reply.Data() + reply.readPos, static_cast<std::size_t>(n));
    text[n] = '\0';
    return 1;
}
