// The device link of the parallel interface unit on the PC parallel port, over the port driver's VL_
// functions: it opens the driver, learns the port's access mode, resets the unit and streams a boot
// image to it, then moves length-prefixed packets through the driver's counted reads. It also
// offers word access to the image running on the unit.
//
// The driver's transfers are event-driven in every access mode but the synchronous one, where the
// link moves bytes with the driver's synchronous calls and a reader thread watches the driver's read
// status and signals the link's own read event.
#pragma once

#include "platform/os/event.h"
#include "support/events/thread.h"
#include "targetmodules/monitor/devicelink.h"
#include "targetmodules/monitor/semaphore.h"
#include "targetmodules/zoplinks/wordaccess.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The driver's text of an error code ("Unknown error code" for codes outside its table).
const char *DriverErrorText(int code);

class PpiLink : public DeviceLink, public Runnable, public WordAccess {
  public:
    static constexpr int kDefaultResetWaitMilliseconds = 15000;
    static constexpr int kBootBlock = 4096;
    static constexpr int kDefaultReceiveBuffer = 4096;

    // Access modes of the port (the high four bits of the driver's port mode byte).
    enum AccessMode { kAutoDetect = 0, kPolled = 1, kInterrupt = 2, kSynchronous = 3 };
    // Read modes.
    enum ReadMode { kPlainReads = 1, kCountedReads = 2 };
    // Control codes.
    enum Code { kReset = 3, kStartCounted = 6, kReceiveBuffer = 7 };

    // Without a boot image the link opens without booting. The wait for a unit reset is a parameter
    // so that tests can shorten it.
    explicit PpiLink(const char *bootImage = nullptr,
                     int resetWaitMilliseconds = kDefaultResetWaitMilliseconds);
    ~PpiLink() override;

    int Open(const char *resource) override;
    // 1 when the driver was open.
    int Close() override;
    int Read(void *buffer, int size, int timeoutSeconds, int mode) override;
    int Write(const void *buffer, int size, int timeoutSeconds, int mode) override;
    int Control(int code, int value) override;

    // Resets the unit and streams the image in blocks of 4,096 bytes, the last one shorter (possibly
    // empty): 1, or 0 on failure.
    int Boot(const char *path);

    int PokeWords(std::uint32_t address, int count, const std::uint32_t *values) override;
    int PeekWords(std::uint32_t address, int count, std::uint32_t *buffer) override;

    // The reader thread of the synchronous mode.
    void Run() override;
    void Stop() override;

    int GetAccessMode() const { return accessMode_; }

  private:
    using ReadFunction = int (PpiLink::*)(void *, int, int);
    using WriteFunction = int (PpiLink::*)(const void *, int, int);

    bool IsOpen() const { return handle_ != 0; }
    void SetReadMode(int mode);
    // Arms a driver read of one packet into the receive buffer.
    bool ArmCountedRead();
    void CancelDriverRead();
    void ResetUnit();

    int PlainRead(void *buffer, int size, int milliseconds);
    int CountedRead(void *buffer, int size, int milliseconds);
    int SynchronousRead(void *buffer, int size, int milliseconds);
    int EventWrite(const void *buffer, int size, int milliseconds);
    int SynchronousWrite(const void *buffer, int size, int milliseconds);
    // Moves exactly size bytes with the driver's synchronous read, within the milliseconds (once
    // bytes have come, at least 5 s more for the rest); false when they did not all come.
    bool SynchronousReadAll(unsigned char *buffer, int size, int milliseconds);

    std::unique_ptr<Thread> readerThread_;
    Event readEvent_;
    Event wakeUpEvent_;
    std::intptr_t handle_ = 0;
    int statusEvent_ = -1;
    int driverReadEvent_ = -1;
    int driverWriteEvent_ = -1;
    Semaphore driverLock_{true};
    std::vector<unsigned char> receiveBuffer_;
    bool readArmed_ = false;
    ReadFunction readFunction_ = nullptr;
    WriteFunction writeFunction_ = nullptr;
    int accessMode_ = kAutoDetect;
    int readMode_ = 0;
    std::string bootImage_;
    bool hasBootImage_;
    int resetWaitMilliseconds_;
    std::atomic<bool> running_{false};
};
