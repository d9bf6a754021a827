// What two processes share across a start: a memory mapping, a lock, and the watch on the other
// process.
//
// The memory is an anonymous memfd mapped shared; the process that starts another passes the
// descriptor on (ChildProcess::Start keeps chosen descriptors under their own numbers) and the
// child maps it again from that number. The lock is an eventfd semaphore holding 1 while free, so
// that a wait for it can watch other descriptors too (the other process's process descriptor).
#pragma once

#include "platform/os/event.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A shared read-write mapping of a memfd; unmapped and closed on destruction.
class SharedMemory {
  public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory &&other) noexcept;
    SharedMemory &operator=(SharedMemory &&other) noexcept;
    SharedMemory(const SharedMemory &) = delete;
    SharedMemory &operator=(const SharedMemory &) = delete;

    // A new zero-filled mapping of size bytes (close-on-exec). Not valid on failure; *failure then
    // names the failing call and its reason ("memfd_create: ...").
    static SharedMemory Create(std::size_t size, std::string *failure);
    // Maps the memfd inherited under the descriptor number, which must hold exactly size bytes.
    // Takes the descriptor over (close-on-exec again).
    static SharedMemory Attach(int descriptor, std::size_t size, std::string *failure);

    bool IsValid() const { return data_ != nullptr; }
    unsigned char *Data() const { return data_; }
    std::size_t Size() const { return size_; }
    int Descriptor() const { return fd_; }

  private:
    void Release();
    // Maps the descriptor; on failure releases everything and sets the failure text.
    void Map(std::size_t size, std::string *failure);
    int fd_ = -1;
    unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
};

// A lock that two processes share through an inherited descriptor.
class SharedLock {
  public:
    SharedLock() = default;
    ~SharedLock();
    SharedLock(SharedLock &&other) noexcept;
    SharedLock &operator=(SharedLock &&other) noexcept;
    SharedLock(const SharedLock &) = delete;
    SharedLock &operator=(const SharedLock &) = delete;

    // A free lock (close-on-exec); not valid when the system gives none.
    static SharedLock Create();
    // Takes over an inherited lock descriptor; not valid when the number names no open eventfd.
    static SharedLock Adopt(int descriptor);

    bool IsValid() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // Results of Lock.
    static constexpr int kLocked = 0;
    static constexpr int kWatchReady = 1; // the watched handle became ready first
    static constexpr int kFailed = -1;    // errno tells why
    // Waits without time limit until the lock is taken, or until the watched handle (when valid) is
    // ready, whichever comes first.
    int Lock(WaitHandle watch = kNoWaitHandle);
    bool Unlock();

  private:
    int fd_ = -1;
};

// A process descriptor of this process's parent, or -1 when the parent has gone (this process then
// belongs to another) or the system gives none.
int OpenParentProcessDescriptor();
// Whether this process's parent holds the very open file that the descriptor names under the same
// number (the descriptor was passed on by the parent). True when the system cannot tell.
bool ParentSharesDescriptor(int descriptor);
// Whether the process behind a process descriptor has ended (tested without waiting).
bool ProcessHasEnded(int processDescriptor);
