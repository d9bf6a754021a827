/*
 * Lets two processes share memory and a lock through inherited descriptors, and tells whether the
 * other process has ended. One side calls Create; the other turns the inherited numbers into
 * objects with Attach and Adopt, and each object closes its descriptor on destruction. The lock is
 * an eventfd count: the read in Lock takes its one unit and Unlock puts it back. A process
 * descriptor can be passed to Lock as the watch, so that a waiter is not left hanging when the
 * holder dies.
 */
#include "platform/os/shared.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Reads errno, so it must run before any call that may change it, Release included.
std::string Failure(const char *call) { return std::string(call) + ": " + std::strerror(errno); }
} // namespace

SharedMemory::~SharedMemory() { Release(); }

SharedMemory::SharedMemory(SharedMemory &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SharedMemory &SharedMemory::operator=(SharedMemory &&other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// munmap needs the old size, so the fields are cleared last; a second call does nothing.
void SharedMemory::Release() {
    if (data_)
        ::munmap(data_, size_);
    if (fd_ >= 0)
        ::close(fd_);
    data_ = nullptr;
    fd_ = -1;
    size_ = 0;
}

SharedMemory SharedMemory::Create(std::size_t size, std::string *failure) {
    SharedMemory m;
    m.fd_ = ::memfd_create("qp44link", MFD_CLOEXEC);
    if (m.fd_ < 0) {
        *failure = Failure("memfd_create");
        return m;
    }
    // A new memfd is empty; growing it supplies the zero bytes, and touching a mapping past the
    // file's end would raise SIGBUS.
    if (::ftruncate(m.fd_, static_cast<off_t>(size)) != 0) {
        *failure = Failure("ftruncate");
        m.Release();
        return m;
    }
    m.Map(size, failure);
    return m;
}

SharedMemory SharedMemory::Attach(int descriptor, std::size_t size, std::string *failure) {
    SharedMemory m;
    struct stat st {};
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0) {
        if (descriptor < 0)
            errno = EBADF;
        *failure = Failure("fstat");
        return m;
    }
    // The sizes must match exactly: a view longer than the file would fault beyond its end.
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != size) {
        *failure =
            "fstat: the mapping holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(size);
        return m;
    }
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    // Ownership passes here. On the failures above the descriptor stays open and the caller's; if
    // Map fails, it is closed.
    m.fd_ = descriptor;
    m.Map(size, failure);
    return m;
}

void SharedMemory::Map(std::size_t size, std::string *failure) {
    // A size of 0 fails here with EINVAL, so no valid object is empty.
    void *view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) {
        *failure = Failure("mmap");
        Release();
        return;
    }
    data_ = static_cast<unsigned char *>(view);
    size_ = size;
}

SharedLock::~SharedLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

SharedLock::SharedLock(SharedLock &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SharedLock &SharedLock::operator=(SharedLock &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SharedLock SharedLock::Create() {
    SharedLock lock;
    // Semaphore mode makes a read take one unit, and non-blocking mode makes it fail with EAGAIN
    // while the lock is held, so that Lock can wait on two handles instead of blocking in the
    // read.
    lock.fd_ = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    return lock;
}

SharedLock SharedLock::Adopt(int descriptor) {
    SharedLock lock;
    if (!IsEventDescriptor(descriptor))
        return lock;
    // O_NONBLOCK belongs to the open file and so holds for both processes; close-on-exec belongs
    // to this descriptor alone. On failure the descriptor is not taken over.
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0 ||
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) < 0)
        return lock;
    lock.fd_ = descriptor;
    return lock;
}

int SharedLock::Lock(WaitHandle watch) {
    // The lock comes first and is tried before any wait, so a free lock is taken even when the
    // watch is already ready.
    std::array<WaitHandle, 2> handles{WaitHandle{fd_, WaitKind::kDescriptor}, watch};
    const std::size_t count = watch.IsValid() ? 2 : 1;
    for (;;) {
        // Free means readable; the read takes the one unit. The other process may take it between
        // the wait and the read: then wait again.
        std::uint64_t unit = 0;
        ssize_t got = ::read(fd_, &unit, sizeof unit);
        if (got == static_cast<ssize_t>(sizeof unit))
            return kLocked;
        if (got < 0 && errno != EAGAIN && errno != EINTR)
            return kFailed;
        int ready = WaitAny(std::span(handles.data(), count), kWaitInfinite);
        if (ready == kWaitFailed)
            return kFailed;
        if (ready == 1)
            return kWatchReady;
    }
}

// Nothing records the holder: call this only after Lock gave kLocked.
bool SharedLock::Unlock() { return AddOneToEvent(fd_); }

int OpenParentProcessDescriptor() {
#ifdef SYS_pidfd_open
    const pid_t parent = ::getppid();
    long fd = ::syscall(SYS_pidfd_open, parent, 0);
    if (fd < 0)
        return -1;
    // The parent may have ended before the descriptor was opened: the one opened is then of
    // whoever adopted this process.
    if (::getppid() != parent) {
        ::close(static_cast<int>(fd));
        return -1;
    }
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
#else
    return -1;
#endif
}

bool ParentSharesDescriptor(int descriptor) {
#ifdef SYS_kcmp
    constexpr int kCompareFile = 0; // KCMP_FILE
    const long same = ::syscall(SYS_kcmp, ::getpid(), ::getppid(), kCompareFile, descriptor, descriptor);
    // EBADF and ESRCH are definite answers: the number is not open on both sides, or the parent is
    // gone.
    if (same < 0)
        return errno != EBADF && errno != ESRCH; // ENOSYS, EPERM: no answer
    return same == 0;
#else
    (void)descriptor;
    return true;
#endif
}

// A failed wait also gives false, so false does not prove that the process still runs.
bool ProcessHasEnded(int processDescriptor) {
    WaitHandle handle{processDescriptor, WaitKind::kDescriptor};
    return WaitAny(std::span(&handle, 1), 0) == 0;
}
