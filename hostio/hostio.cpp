/*
 * Turns one request block copied from target memory into host system calls or callbacks and writes
 * the outcome back into the same block. ProcessInformRequest copies the block into block_, checks
 * the parameter size and passes the code to Handle, which fills in a result and a status for
 * ReplyInform. Console reads and opens of named pipes can outlast that call; their state stays in
 * block_, address_, awaitingInput_ and pendingOpen_ until DeliverInformInput or RetryPendingOpen
 * replies. A new request replaces that state, so one request at most is outstanding.
 * InitInformService has to run first, as it supplies the callbacks.
 */
#include "hostio/hostio.h"

#include "support/base/byteorder.h"
#include "support/base/directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace {

constexpr char kUnhandled[] = "Can't handle inform!!!\n";

// The parameter block sizes the codes expect (0: the code takes none).
std::uint32_t ParameterSize(std::uint32_t code) {
    // Codes that pass their values directly in the argument words, such as HOSTIO_WRITE_TEXT, also
    // land on 0, because their first argument is a length or is unused and cannot be compared with
    // a fixed size.
    switch (code) {
    case HOSTIO_CLOSE:
    case HOSTIO_FLUSH:
    case HOSTIO_TELL:
    case HOSTIO_FILE_SIZE:
    case HOSTIO_CLOSE_DIRECTORY:
        return 4;
    case HOSTIO_STAT_INDEX:
        return 8;
    case HOSTIO_WRITE:
    case HOSTIO_READ:
    case HOSTIO_SEEK:
    case HOSTIO_READ_DIRECTORY:
    case HOSTIO_STAT_NAME:
        return 12;
    case HOSTIO_OPEN_MODE:
    case HOSTIO_ENVIRONMENT:
    case HOSTIO_OPEN_FLAGS:
    case HOSTIO_OPEN_DIRECTORY:
        return 16;
    default:
        return 0;
    }
}

bool IsStandardIndex(std::uint32_t index) { return index <= 2; }

// Keeps the low 16 bits and fills the upper half with zeros or with copies of bit 15: 0xFFFE
// becomes 0x0000FFFE without sign and 0xFFFFFFFE with it.
std::uint32_t Widen16(std::uint32_t value, bool withSign) {
    const auto low = static_cast<std::uint16_t>(value);
    return withSign ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(low)))
                    : low;
}

} // namespace

// The first character picks the base access, and anything but w or a, including an empty text,
// means reading. For example "w+" gives 2 | 0x100 | 0x200 = 0x302, and "ab" gives 1 | 8 | 0x100 |
// 0x8000 = 0x8109.
std::uint32_t ModeTextFlags(const std::string &mode) {
    std::uint32_t access = HOSTFILE_READ;
    std::uint32_t extra = 0;
    if (!mode.empty() && mode[0] == 'w') {
        access = HOSTFILE_WRITE;
        extra = HOSTFILE_CREATE | HOSTFILE_TRUNCATE;
    } else if (!mode.empty() && mode[0] == 'a') {
        access = HOSTFILE_WRITE;
        extra = HOSTFILE_APPEND | HOSTFILE_CREATE;
    }
    // Starts after the access letter and stops at the first character it does not know, so a '+'
    // behind such a character has no effect.
    for (std::size_t i = 1; i < mode.size(); ++i) {
        if (mode[i] == '+')
            access = HOSTFILE_READ_WRITE;
        else if (mode[i] == 'b')
            extra |= HOSTFILE_BINARY;
        else if (mode[i] == 't')
            extra |= HOSTFILE_TEXT;
        else
            break;
    }
    return access | extra;
}

// Translates bit by bit, because the target's append, create and truncate values are not the
// host's. 0x302 becomes O_RDWR | O_CREAT | O_TRUNC, plus O_CLOEXEC.
int HostOpenFlags(std::uint32_t flags) {
    flags &= HOSTFILE_MASK;
    // The access mode (0, 1, 2) is the host's own; text and binary make no difference here.
    int host = static_cast<int>(flags & 3) | O_CLOEXEC;
    if (flags & HOSTFILE_APPEND)
        host |= O_APPEND;
    if (flags & HOSTFILE_CREATE)
        host |= O_CREAT;
    if (flags & HOSTFILE_TRUNCATE)
        host |= O_TRUNC;
    return host;
}

// ---------------------------------------------------------------------------------------------
// The file table

HostFileTable::HostFileTable() { Reset(); }

// The kind must match, so a directory index given to a file request finds nothing. The pointer
// refers into the vector: a later Add may move the entries and Release overwrites them, so take
// out what is needed first.
HostFileTable::Entry *HostFileTable::Find(std::uint32_t index, Kind kind) {
    if (kind == Free || index >= entries_.size() || entries_[index].kind != kind)
        return nullptr;
    return &entries_[index];
}

std::uint32_t HostFileTable::Add(Entry entry) {
    // Indexes 0 to 2 are passed over even if free, since requests treat them as the standard
    // streams. The lowest free index is reused: with 3 and 4 in use, releasing 3 makes the next
    // Add return 3.
    for (std::size_t i = 3; i < entries_.size(); ++i)
        if (entries_[i].kind == Free) {
            entries_[i] = entry;
            return static_cast<std::uint32_t>(i);
        }
    entries_.push_back(entry);
    return static_cast<std::uint32_t>(entries_.size() - 1);
}

// The reset entry holds handle 0xFFFFFFFF, so a caller that still has to close the descriptor must
// copy it beforehand. An index past the end is ignored.
void HostFileTable::Release(std::uint32_t index) {
    if (index < entries_.size())
        entries_[index] = Entry{};
}

void HostFileTable::CloseAll() {
    // The first three descriptors belong to the host process and stay open.
    for (std::size_t i = 3; i < entries_.size(); ++i) {
        Entry &entry = entries_[i];
        if (entry.kind == File)
            close(static_cast<int>(entry.handle));
        else if (entry.kind == Directory)
            CloseDirectory(entry.listing);
        entry = Entry{};
    }
    entries_.clear();
}

// Also serves the constructor, where the table is still empty and CloseAll has nothing to close.
// The standard entries must be pushed in this order so that index and descriptor agree.
void HostFileTable::Reset() {
    CloseAll();
    for (std::uint32_t fd = 0; fd < 3; ++fd)
        entries_.push_back(Entry{fd, File, nullptr});
}

// ---------------------------------------------------------------------------------------------
// The service

void HostIoService::InitInformService(HostIoCallbacks *callbacks) {
    callbacks_ = callbacks;
    files_.Reset();
    // A zero request word in block_ makes DeliverInformInput ignore input until a request has been
    // read.
    std::memset(block_, 0, sizeof block_);
    address_ = 0;
    awaitingInput_ = false;
}

void HostIoService::CloseInformFiles() {
    files_.CloseAll();
    awaitingInput_ = false;
    // A pipe's read end that still waits is held only in pendingOpen_, not in the table, so
    // CloseAll does not reach it.
    if (pendingOpen_ && pendingOpen_->fd >= 0)
        ::close(pendingOpen_->fd);
    pendingOpen_.reset();
}

namespace {
// Open's answer when the request is answered later (not a status the target sees).
constexpr std::uint32_t HOSTIO_LATER = 0;
} // namespace

// Reads the local copy, not target memory, so after ReplyInform it returns the reply's words and a
// request word of 0.
std::uint32_t HostIoService::Word(std::uint32_t offset) const { return GetU32LE(block_ + offset); }

bool HostIoService::ReadText(std::uint32_t length, std::uint32_t address, std::uint32_t limit,
                             std::string &text) {
    // The length comes from the target, so it is checked before the string is sized by it. A
    // length of 0 gives an empty text without touching target memory.
    if (length > limit)
        return false;
    text.assign(length, '\0');
    return length == 0 || callbacks_->ReadMemory(address, length, text.data());
}

// For codes that take a parameter block, the second argument is the block's address. The caller's
// buffer must hold size bytes.
bool HostIoService::ReadBlock(std::uint32_t size, unsigned char *block) {
    return callbacks_->ReadMemory(Word(HostIoRequest::Argument2), size, block);
}

bool HostIoService::CopyToOutput(std::uint32_t length, std::uint32_t address, bool error) {
    char chunk[HostIoChunk];
    // Moves at most one chunk per turn: 10000 bytes go out as 4096, 4096 and 1808. If a later read
    // fails, the chunks before it have already been shown.
    for (std::uint32_t done = 0; done < length;) {
        const std::uint32_t n = std::min(length - done, HostIoChunk);
        if (!callbacks_->ReadMemory(address + done, n, chunk))
            return false;
        if (error)
            callbacks_->WriteError(n, chunk);
        else
            callbacks_->WriteOut(n, chunk);
        done += n;
    }
    return true;
}

bool HostIoService::WriteFile(int fd, std::uint32_t length, std::uint32_t address, std::uint32_t &written) {
    char chunk[HostIoChunk];
    written = 0;
    while (written < length) {
        const std::uint32_t n = std::min(length - written, HostIoChunk);
        if (!callbacks_->ReadMemory(address + written, n, chunk))
            return false;
        // A write may accept only part of the chunk, so the rest is offered again from where it
        // stopped. An interrupted call is repeated; a return of 0 counts as failure, which keeps
        // the loop from spinning without progress.
        for (std::uint32_t put = 0; put < n;) {
            const ssize_t w = write(fd, chunk + put, n - put);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            put += static_cast<std::uint32_t>(w);
        }
        written += n;
    }
    return true;
}

// Keeps reading after a short read until length bytes have arrived or the file ends. End of file
// is a success with a smaller count, possibly 0; only a host read error or a failed target write
// returns false.
bool HostIoService::ReadFile(int fd, std::uint32_t length, std::uint32_t address, std::uint32_t &count) {
    char chunk[HostIoChunk];
    count = 0;
    while (count < length) {
        const std::uint32_t want = std::min(length - count, HostIoChunk);
        const ssize_t n = read(fd, chunk, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!callbacks_->WriteMemory(address + count, static_cast<std::uint32_t>(n), chunk))
            return false;
        count += static_cast<std::uint32_t>(n);
    }
    return true;
}

bool HostIoService::WriteStat(std::uint32_t address, const struct stat &info) {
    // The order of these words is the record's layout. The mode is widened without sign because a
    // regular file's type bit is bit 15: 0x81A4 would otherwise turn into 0xFFFF81A4. Sizes and
    // times keep their low 32 bits.
    const std::uint32_t words[11] = {
        Widen16(info.st_mode, false),
        Widen16(static_cast<std::uint32_t>(info.st_ino), false),
        static_cast<std::uint32_t>(info.st_dev),
        static_cast<std::uint32_t>(info.st_rdev),
        Widen16(static_cast<std::uint32_t>(info.st_nlink), true),
        Widen16(info.st_uid, true),
        Widen16(info.st_gid, true),
        static_cast<std::uint32_t>(info.st_size),
        static_cast<std::uint32_t>(info.st_atime),
        static_cast<std::uint32_t>(info.st_mtime),
        static_cast<std::uint32_t>(info.st_ctime),
    };
    unsigned char record[StatRecordSize];
    for (std::size_t i = 0; i < 11; ++i)
        PutU32LE(record + 4 * i, words[i]);
    return callbacks_->WriteMemory(address, StatRecordSize, record);
}

// The block holds the name's length and address, then either the flags word or the mode text's
// length and address. Returns HOSTIO_LATER, with pendingOpen_ set, when the reply has to wait.
std::uint32_t HostIoService::Open(std::uint32_t code, std::uint32_t &result) {
    unsigned char block[16];
    if (!ReadBlock(16, block))
        return HOSTIO_FAILED;
    std::string name;
    if (!ReadText(GetU32LE(block), GetU32LE(block + 4), HostIoNameLimit, name))
        return HOSTIO_FAILED;
    std::uint32_t flags = GetU32LE(block + 8);
    if (code == HOSTIO_OPEN_MODE) {
        std::string mode;
        if (!ReadText(GetU32LE(block + 8), GetU32LE(block + 12), HostIoNameLimit, mode))
            return HOSTIO_FAILED;
        flags = ModeTextFlags(mode);
    }
    // A named pipe's open waits for the pipe's other end: never inside the host's own call, which
    // would freeze it (no interrupt, no quit) until another program opens the pipe.
    PendingOpen pending{name, flags, -1};
    int fd = -1;
    int opened = TryOpen(pending, &fd);
    // TryOpen may have stored the pipe's read end in pending, so the whole structure moves into
    // pendingOpen_ and the next attempt continues with the same descriptor.
    if (opened == 0 && callbacks_->AnswersOpenLater()) {
        pendingOpen_ = std::move(pending);
        return HOSTIO_LATER;
    }
    // With no descriptor to watch, as for a write end without a reader, poll gets zero entries and
    // is just a 50 ms pause before the next attempt.
    while (opened == 0) {
        // A host without a loop of its own waits here, a slice at a time.
        pollfd watch{pending.fd, POLLIN, 0};
        ::poll(&watch, pending.fd >= 0 ? 1 : 0, 50);
        opened = TryOpen(pending, &fd);
    }
    if (opened < 0)
        return HOSTIO_FAILED;
    return FinishOpen(fd, result);
}

// Works in two stages: the first call opens the file, and for a pipe's read end later calls only
// check the descriptor kept in open.fd. On success the descriptor passes to *fd and open.fd is -1
// again, so dropping the pending open afterwards cannot close it.
int HostIoService::TryOpen(PendingOpen &open, int *fd) {
    if (open.fd >= 0) {
        // The read end of a pipe: opened once a writer has written or has come and gone.
        pollfd watch{open.fd, POLLIN, 0};
        if (::poll(&watch, 1, 0) <= 0 || !(watch.revents & (POLLIN | POLLHUP)))
            return 0;
        *fd = std::exchange(open.fd, -1);
        return 1;
    }
    // With O_NONBLOCK a pipe's read end opens at once and a write end without a reader fails with
    // ENXIO, so neither blocks here. The permission, 0x180 or octal 600, matters only when the
    // file is created.
    const int opened = ::open(open.name.c_str(), HostOpenFlags(open.flags) | O_NONBLOCK,
                              static_cast<mode_t>(HOSTFILE_PERMISSION));
    if (opened < 0)
        return errno == ENXIO ? 0 : -1; // a pipe's write end waits for a reader
    struct stat info {};
    const bool readEnd = (HostOpenFlags(open.flags) & O_ACCMODE) == O_RDONLY;
    // Opening the read end does not show that a writer exists, so the descriptor is kept and
    // tested by poll. The nested call takes the first branch because open.fd is now set, so it
    // goes one level deep.
    if (readEnd && ::fstat(opened, &info) == 0 && S_ISFIFO(info.st_mode)) {
        open.fd = opened;
        return TryOpen(open, fd);
    }
    *fd = opened;
    return 1;
}

// Without clearing O_NONBLOCK, a read from an empty pipe would return EAGAIN, which ReadFile
// reports as a failure. The other status flags are kept.
std::uint32_t HostIoService::FinishOpen(int fd, std::uint32_t &result) {
    // The file is used as opened without waiting; its transfers wait as a plain open's would.
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode >= 0)
        ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK);
    result = files_.Add({static_cast<std::uint32_t>(fd), HostFileTable::File, nullptr});
    return HOSTIO_DONE;
}

// A failed open is answered too and returns true; false means that nothing is pending or that it
// still waits. The reply goes to address_ with the block_ of the request that started the open,
// both unchanged since then.
bool HostIoService::RetryPendingOpen() {
    if (!pendingOpen_)
        return false;
    int fd = -1;
    const int opened = TryOpen(*pendingOpen_, &fd);
    if (opened == 0)
        return false;
    pendingOpen_.reset();
    std::uint32_t result = 0;
    const std::uint32_t status = opened < 0 ? HOSTIO_FAILED : FinishOpen(fd, result);
    ReplyInform(result, status);
    return true;
}

std::uint32_t HostIoService::OpenDirectoryEntry(std::uint32_t &result) {
    unsigned char block[16];
    std::string name;
    if (!ReadBlock(16, block) || !ReadText(GetU32LE(block), GetU32LE(block + 4), HostIoNameLimit, name))
        return HOSTIO_FAILED;
    DirectoryListing *listing = OpenDirectory(name.c_str());
    if (!listing)
        return HOSTIO_FAILED;
    // The listing pointer carries the directory; handle is unused for this kind.
    result = files_.Add({0, HostFileTable::Directory, listing});
    return HOSTIO_DONE;
}

int HostIoService::ProcessInformRequest(std::uint32_t address, bool &programEnded) {
    programEnded = false;
    awaitingInput_ = false;
    // A new request: an open that waited is no longer asked for.
    if (pendingOpen_ && pendingOpen_->fd >= 0)
        ::close(pendingOpen_->fd);
    pendingOpen_.reset();
    // Kept for ReplyInform, which may run long after this call has returned.
    address_ = address;
    if (!callbacks_ || !callbacks_->ReadMemory(address, HostIoRequest::Size, block_))
        return -1;
    if (Word(HostIoRequest::RequestWord) == 0)
        return 0;
    const std::uint32_t code = Word(HostIoRequest::Code);
    // No reply is written for this code, so the request word in target memory stays set.
    if (code == HOSTIO_PROGRAM_ENDED) {
        programEnded = true;
        return 1;
    }
    std::uint32_t result = 0;
    std::uint32_t status = HOSTIO_DONE;
    bool later = false;
    const std::uint32_t size = ParameterSize(code);
    // A wrong size is answered before Handle runs, so the request has no effect: a close
    // announcing 8 bytes instead of 4 gets HOSTIO_WRONG_SIZE and the file stays open.
    if (size != 0 && Word(HostIoRequest::Argument1) != size)
        status = HOSTIO_WRONG_SIZE;
    else
        Handle(code, result, status, later);
    // A console request may have been answered inside its callback already.
    if (!later && Word(HostIoRequest::RequestWord) != 0)
        ReplyInform(result, status);
    return 1;
}

// Result arrives as 0 and status as HOSTIO_DONE, so a plain return reports success with result 0.
// The fail helper changes only the status; a path that has already set result must clear it
// itself.
void HostIoService::Handle(std::uint32_t code, std::uint32_t &result, std::uint32_t &status, bool &later) {
    using namespace HostIoRequest;
    const std::uint32_t argument1 = Word(Argument1);
    const std::uint32_t argument2 = Word(Argument2);
    auto fail = [&] { status = HOSTIO_FAILED; };
    // Starts a console request; it is answered by DeliverInformInput, or now when there is no terminal.
    auto awaitConsole = [&](std::uint32_t length, bool key) {
        // Both fields are set before the callback starts, because DeliverInformInput may run
        // inside it and needs them.
        awaitingInput_ = true;
        requestedLength_ = std::min(length, HostIoConsoleLineLimit);
        const int started = key ? callbacks_->RequestKey() : callbacks_->RequestLine(requestedLength_);
        if (started < 0) {
            awaitingInput_ = false;
            fail();
        } else {
            later = true;
        }
    };
    unsigned char block[16];

    switch (code) {
    case HOSTIO_WRITE_TEXT:
        if (!CopyToOutput(argument1, argument2, false))
            fail();
        return;
    case HOSTIO_EXIT:
        callbacks_->ProgramExit(static_cast<std::int32_t>(argument2));
        return;
    case HOSTIO_DEBUGGER_COMMAND:
        if (argument1 > HostIoCommandLimit)
            return fail();
        status = callbacks_->RemoteExecute(argument1, argument2, Word(Argument3), Word(Argument4), result);
        return;
    case HOSTIO_OPEN_MODE:
    case HOSTIO_OPEN_FLAGS:
        status = Open(code, result);
        // The 0 in status is a marker for this function only; with later set, ProcessInformRequest
        // writes no reply.
        if (status == HOSTIO_LATER)
            later = true;
        return;
    case HOSTIO_OPEN_DIRECTORY:
        status = OpenDirectoryEntry(result);
        return;
    case HOSTIO_CLOSE:
    case HOSTIO_FLUSH: {
        // Closing or flushing a standard index succeeds without doing anything, so the target
        // cannot close the host's own streams.
        if (IsStandardIndex(argument2))
            return;
        HostFileTable::Entry *entry = files_.Find(argument2, HostFileTable::File);
        if (!entry)
            return fail();
        // Copied out because Release overwrites the entry. The entry is freed even when close
        // fails, and EINTR is accepted since the descriptor is not to be closed a second time.
        const int fd = static_cast<int>(entry->handle);
        if (code == HOSTIO_CLOSE) {
            files_.Release(argument2);
            if (close(fd) != 0 && errno != EINTR)
                fail();
        } else if (fsync(fd) != 0 && errno != EINVAL) {
            fail(); // a pipe or terminal cannot be synced and needs nothing
        }
        return;
    }
    case HOSTIO_CLOSE_DIRECTORY: {
        HostFileTable::Entry *entry = files_.Find(argument2, HostFileTable::Directory);
        if (!entry)
            return fail();
        // The listing has to be closed first, as Release clears the pointer to it.
        CloseDirectory(entry->listing);
        files_.Release(argument2);
        return;
    }
    case HOSTIO_TELL:
    case HOSTIO_FILE_SIZE: {
        HostFileTable::Entry *entry = files_.Find(argument2, HostFileTable::File);
        if (!entry)
            return fail();
        const int fd = static_cast<int>(entry->handle);
        if (code == HOSTIO_TELL) {
            // Seeking by 0 from the current place returns the position without moving it.
            const off_t position = lseek(fd, 0, SEEK_CUR);
            if (position < 0)
                return fail();
            result = static_cast<std::uint32_t>(position);
        } else {
            struct stat info;
            if (fstat(fd, &info) != 0)
                return fail();
            result = static_cast<std::uint32_t>(info.st_size);
        }
        return;
    }
    case HOSTIO_WRITE:
    case HOSTIO_READ:
    case HOSTIO_SEEK: {
        if (!ReadBlock(12, block))
            return fail();
        // The first word is the file index. For reads and writes the other two are length and
        // target address; for a seek they are offset and origin.
        const std::uint32_t index = GetU32LE(block);
        const std::uint32_t value = GetU32LE(block + 4);
        const std::uint32_t third = GetU32LE(block + 8);
        // Console output goes through the callbacks rather than descriptors 1 and 2, so the host
        // decides where it appears. The result is the full length, as a partial copy counts as
        // failure.
        if (code == HOSTIO_WRITE && (index == 1 || index == 2)) {
            if (!CopyToOutput(value, third, index == 2))
                return fail();
            result = value;
            return;
        }
        if (code == HOSTIO_WRITE && index == 0)
            return fail();
        if (code == HOSTIO_READ && (index == 1 || index == 2))
            return fail();
        if (code == HOSTIO_READ && index == 0)
            return awaitConsole(value, false);
        HostFileTable::Entry *entry = files_.Find(index, HostFileTable::File);
        if (!entry)
            return fail();
        const int fd = static_cast<int>(entry->handle);
        if (code == HOSTIO_SEEK) {
            static constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
            // The offset is signed: 0xFFFFFFFC with origin 2 moves to 4 bytes before the end. The
            // origin is checked first, so it cannot index past kOrigins.
            if (third > 2 || lseek(fd, static_cast<std::int32_t>(value), kOrigins[third]) < 0)
                fail();
            return;
        }
        // Both helpers count in result as they go, so a transfer that fails midway has to set it
        // back to 0.
        const bool done =
            code == HOSTIO_WRITE ? WriteFile(fd, value, third, result) : ReadFile(fd, value, third, result);
        if (!done) {
            result = 0;
            fail();
        }
        return;
    }
    case HOSTIO_READ_LINE:
        return awaitConsole(argument1, false);
    case HOSTIO_READ_KEY:
        return awaitConsole(0, true);
    case HOSTIO_POLL_KEY: {
        // No key waiting is a success with result 0xFFFFFFFF, distinct from HOSTIO_FAILED for a
        // missing terminal.
        int key = -1;
        if (callbacks_->PollKey(key) < 0)
            return fail();
        result = static_cast<std::uint32_t>(key);
        return;
    }
    case HOSTIO_TIME:
        result = static_cast<std::uint32_t>(std::time(nullptr));
        return;
    case HOSTIO_ENVIRONMENT: {
        std::string name;
        if (!ReadBlock(16, block) || !ReadText(GetU32LE(block), GetU32LE(block + 4), HostIoNameLimit, name))
            return fail();
        const char *value = std::getenv(name.c_str());
        if (!value)
            return fail();
        const std::size_t length = std::strlen(value);
        const std::uint32_t bufferSize = GetU32LE(block + 8);
        const std::uint32_t buffer = GetU32LE(block + 12);
        // The result is the size the whole value needs, even when less is copied: "abcdef" with a
        // 4-byte buffer stores "abc" and a NUL and reports 7, so the target can tell that it was
        // cut.
        result = static_cast<std::uint32_t>(length + 1);
        // This return must come before the subtraction below, where a size of 0 would wrap around
        // to 0xFFFFFFFF.
        if (bufferSize == 0)
            return; // room for nothing, not even the NUL
        const std::uint32_t copy = static_cast<std::uint32_t>(std::min<std::size_t>(length, bufferSize - 1));
        const char nul = '\0';
        if ((copy != 0 && !callbacks_->WriteMemory(buffer, copy, value)) ||
            !callbacks_->WriteMemory(buffer + copy, 1, &nul)) {
            result = 0;
            fail();
        }
        return;
    }
    case HOSTIO_READ_DIRECTORY: {
        if (!ReadBlock(12, block))
            return fail();
        HostFileTable::Entry *entry = files_.Find(GetU32LE(block), HostFileTable::Directory);
        if (!entry || !ReadDirectory(entry->listing))
            return fail();
        unsigned char record[DirectoryEntrySize] = {};
        // Leaves 267 - 12 - 1 = 254 bytes for the name. The record starts zeroed, so the byte
        // after the name is its NUL.
        const std::size_t room = DirectoryEntrySize - 12 - 1;
        const std::size_t length = std::min(std::strlen(entry->listing->name), room);
        std::memcpy(record + 12, entry->listing->name, length);
        if (!callbacks_->WriteMemory(GetU32LE(block + 4), DirectoryEntrySize, record))
            fail();
        return;
    }
    case HOSTIO_STAT_NAME:
    case HOSTIO_STAT_INDEX: {
        // The record's address comes first in both forms. The name's length and address follow for
        // HOSTIO_STAT_NAME, the file index for HOSTIO_STAT_INDEX.
        const std::uint32_t size = code == HOSTIO_STAT_NAME ? 12 : 8;
        if (!ReadBlock(size, block))
            return fail();
        struct stat info;
        if (code == HOSTIO_STAT_NAME) {
            std::string name;
            if (!ReadText(GetU32LE(block + 4), GetU32LE(block + 8), HostIoNameLimit, name) ||
                stat(name.c_str(), &info) != 0)
                return fail();
        } else {
            HostFileTable::Entry *entry = files_.Find(GetU32LE(block + 4), HostFileTable::File);
            if (!entry || fstat(static_cast<int>(entry->handle), &info) != 0)
                return fail();
        }
        if (!WriteStat(GetU32LE(block), info))
            fail();
        return;
    }
    default:
        // The length leaves out the literal's closing NUL, since WriteOut prints exactly as many
        // bytes as it is told.
        callbacks_->WriteOut(sizeof kUnhandled - 1, kUnhandled);
        return fail();
    }
}

void HostIoService::ReplyInform(std::uint32_t result, std::uint32_t status) {
    using namespace HostIoRequest;
    PutU32LE(block_ + Argument1, 4);
    PutU32LE(block_ + Argument2, result);
    PutU32LE(block_ + Status, status);
    // The block goes out while its request word is still set, and the word is cleared by a second
    // write. A target that polls the word therefore does not see it at 0 before result and status
    // are in place.
    callbacks_->WriteMemory(address_, Size, block_);
    PutU32LE(block_ + RequestWord, 0);
    callbacks_->WriteMemory(address_ + RequestWord, 4, block_ + RequestWord);
}

void HostIoService::DeliverInformInput(const char *text, std::size_t length) {
    using namespace HostIoRequest;
    // Input that comes when nothing waits for it, or after the request was answered, is dropped.
    if (!awaitingInput_ || Word(RequestWord) == 0)
        return;
    awaitingInput_ = false;
    const std::uint32_t code = Word(Code);
    // Never more than the target asked for.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(length, requestedLength_));
    if (code == HOSTIO_READ_KEY) {
        // The character is sign-extended, so byte 0xE9 is reported as 0xFFFFFFE9. Empty input
        // gives key 0.
        const std::int32_t key = length > 0 ? static_cast<signed char>(text[0]) : 0;
        return ReplyInform(static_cast<std::uint32_t>(key), HOSTIO_DONE);
    }
    // HOSTIO_READ_LINE passes the buffer address directly. For HOSTIO_READ this argument points to
    // the parameter block, which is read again to get the address from its third word.
    std::uint32_t destination = Word(Argument2);
    if (code == HOSTIO_READ) {
        unsigned char block[12];
        if (!ReadBlock(12, block))
            return ReplyInform(0, HOSTIO_FAILED);
        destination = GetU32LE(block + 8);
    } else if (code != HOSTIO_READ_LINE) {
        return;
    }
    // No NUL is added; the target learns the length from the result. An empty line writes no text
    // and replies with 0.
    if (count != 0 && !callbacks_->WriteMemory(destination, count, text))
        return ReplyInform(0, HOSTIO_FAILED);
    ReplyInform(count, HOSTIO_DONE);
}
