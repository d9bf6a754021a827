// The host I/O service: a program on the target reaches the host's console, files, directories,
// environment and clock through 64-byte request blocks in target memory. The debugger (one service
// per target space) and the simulator (one of its own) each own a HostIoService and reach the target
// and the user only through the HostIoCallbacks they install.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

struct DirectoryListing;

// The request block in target memory; all words are 32-bit little-endian. Bytes 0-19 and 48-63 are
// the target's own and are written back unchanged.
namespace HostIoRequest {
inline constexpr std::uint32_t Size = 64;
inline constexpr std::uint32_t RequestWord = 20; // non-zero while a request waits; cleared last
inline constexpr std::uint32_t Code = 24;
inline constexpr std::uint32_t Argument1 = 28; // reply: 4
inline constexpr std::uint32_t Argument2 = 32; // reply: the result word
inline constexpr std::uint32_t Argument3 = 36;
inline constexpr std::uint32_t Argument4 = 40;
inline constexpr std::uint32_t Status = 44; // reply only
} // namespace HostIoRequest

// Request codes.
enum HostIoCode : std::uint32_t {
    HOSTIO_WRITE_TEXT = 10,
    HOSTIO_EXIT = 11,
    HOSTIO_DEBUGGER_COMMAND = 18,
    HOSTIO_OPEN_MODE = 19,
    HOSTIO_CLOSE = 20,
    HOSTIO_WRITE = 21,
    HOSTIO_READ = 22,
    HOSTIO_READ_LINE = 23,
    HOSTIO_FLUSH = 24,
    HOSTIO_SEEK = 25,
    HOSTIO_TELL = 26,
    HOSTIO_FILE_SIZE = 27,
    HOSTIO_TIME = 28,
    HOSTIO_ENVIRONMENT = 29,
    HOSTIO_READ_KEY = 30,
    HOSTIO_POLL_KEY = 31,
    HOSTIO_PROGRAM_ENDED = 32,
    HOSTIO_OPEN_FLAGS = 40,
    HOSTIO_OPEN_DIRECTORY = 41,
    HOSTIO_CLOSE_DIRECTORY = 42,
    HOSTIO_READ_DIRECTORY = 43,
    HOSTIO_STAT_NAME = 44,
    HOSTIO_STAT_INDEX = 45,
};

// Reply statuses.
enum HostIoStatus : std::uint32_t {
    HOSTIO_DONE = 34,
    HOSTIO_FAILED = 35,
    HOSTIO_WRONG_SIZE = 36,
};

// The target's file flags (the code 40 flags word, and what code 19 derives from its mode text).
enum HostFileFlags : std::uint32_t {
    HOSTFILE_READ = 0,
    HOSTFILE_WRITE = 1,
    HOSTFILE_READ_WRITE = 2,
    HOSTFILE_APPEND = 8,
    HOSTFILE_CREATE = 0x100,
    HOSTFILE_TRUNCATE = 0x200,
    HOSTFILE_TEXT = 0x4000,
    HOSTFILE_BINARY = 0x8000,
    HOSTFILE_MASK = 0xC30B,
    HOSTFILE_PERMISSION = 0x180, // read and write for the user
};

// The flags word a code 19 mode text stands for.
std::uint32_t ModeTextFlags(const std::string &mode);
// The host open flags for a target flags word (masked first); close-on-exec always.
int HostOpenFlags(std::uint32_t flags);

// The stat record of codes 44 and 45: eleven words.
inline constexpr std::size_t StatRecordSize = 44;
// The directory entry record of code 43: 12 zero bytes, then the NUL-ended name, cut to fit.
inline constexpr std::size_t DirectoryEntrySize = 267;

// Limits that keep one target request from sizing a host allocation.
inline constexpr std::uint32_t HostIoChunk = 4096;             // data move in chunks of this size
inline constexpr std::uint32_t HostIoNameLimit = 4096;         // file and environment names
inline constexpr std::uint32_t HostIoCommandLimit = 65536;     // debugger commands (code 18)
inline constexpr std::uint32_t HostIoConsoleLineLimit = 65536; // console-line requests

// The host objects the target has opened, referred to by index. A free entry holds handle
// 0xFFFFFFFF and kind 0; the table starts with the file descriptors 0, 1 and 2.
class HostFileTable {
  public:
    enum Kind : std::uint32_t { Free = 0, File = 1, Directory = 2 };
    struct Entry {
        std::uint32_t handle = 0xFFFFFFFF; // the file descriptor of a File entry
        Kind kind = Free;
        DirectoryListing *listing = nullptr; // the listing of a Directory entry
    };

    HostFileTable();
    HostFileTable(const HostFileTable &) = delete;
    HostFileTable &operator=(const HostFileTable &) = delete;
    ~HostFileTable() { CloseAll(); }

    // The entry at index when it is in use with that kind, else none.
    Entry *Find(std::uint32_t index, Kind kind);
    const Entry *Find(std::uint32_t index, Kind kind) const {
        return const_cast<HostFileTable *>(this)->Find(index, kind);
    }
    // Enters a new object in the first free entry from index 3 on (else one more entry); its index.
    std::uint32_t Add(Entry entry);
    // Marks the entry free (its object is closed by the caller).
    void Release(std::uint32_t index);
    // Closes every entry from index 3 on and empties the table.
    void CloseAll();
    // Back to the three standard entries (after CloseAll).
    void Reset();
    std::size_t Count() const { return entries_.size(); }

  private:
    std::vector<Entry> entries_;
};

// Everything the service does to the target and the user goes through these, in this order.
class HostIoCallbacks {
  public:
    virtual ~HostIoCallbacks() = default;
    // The target program ended with an exit status.
    virtual void ProgramExit(std::int32_t status) = 0;
    // Executes the debugger command of length characters at address; returns the status (34 or 35).
    virtual std::uint32_t RemoteExecute(std::uint32_t length, std::uint32_t address, std::uint32_t argument3,
                                        std::uint32_t argument4, std::uint32_t &result) = 0;
    // Starts reading one console line of at most length characters; the line comes back through
    // DeliverInformInput (possibly before this returns). Negative without a terminal.
    virtual int RequestLine(std::uint32_t length) = 0;
    // Starts reading one key, delivered the same way. Negative without a terminal.
    virtual int RequestKey() = 0;
    // One typed key, or -1 when none. Negative without a terminal.
    virtual int PollKey(int &key) = 0;
    // The target's console output and error output: exactly length bytes.
    virtual void WriteOut(std::uint32_t length, const char *text) = 0;
    virtual void WriteError(std::uint32_t length, const char *text) = 0;
    // Transfers with the target's memory; false when they fail.
    virtual bool ReadMemory(std::uint32_t address, std::uint32_t length, void *buffer) = 0;
    virtual bool WriteMemory(std::uint32_t address, std::uint32_t length, const void *buffer) = 0;
    // Whether the host answers an open that must wait (a named pipe whose other end nobody holds
    // yet) later, watching PendingOpenDescriptor and calling RetryPendingOpen while it goes on with
    // its own work; a host that does not waits for it in place.
    virtual bool AnswersOpenLater() { return false; }
};

class HostIoService {
  public:
    HostIoService() = default;
    HostIoService(const HostIoService &) = delete;
    HostIoService &operator=(const HostIoService &) = delete;
    ~HostIoService() { CloseInformFiles(); }

    // Installs the callbacks and sets up the file table with its three standard entries.
    void InitInformService(HostIoCallbacks *callbacks);
    // Closes every file and listing the target opened (not 0, 1 and 2) and frees the table.
    void CloseInformFiles();
    // Handles the request block at address: 0 when it holds no request, 1 when it was handled
    // (answered now, or later for a console read), -1 when the block cannot be read at all.
    // programEnded is set by code 32.
    int ProcessInformRequest(std::uint32_t address, bool &programEnded);
    // Completes the current request: the block with its result and status, then its request word.
    void ReplyInform(std::uint32_t result, std::uint32_t status);
    // The console line or key a waiting request asked for.
    void DeliverInformInput(const char *text, std::size_t length);

    // Whether a console request is waiting for DeliverInformInput.
    bool AwaitingInput() const { return awaitingInput_; }
    // An open request that waits for the other end of a named pipe: answered when RetryPendingOpen
    // finds it opened (or failed). The descriptor to watch (the read end, readable once a writer
    // has written or gone), or -1 when the open is to be tried again from time to time (a write end
    // waits for a reader, which shows on no descriptor).
    bool OpenPending() const { return pendingOpen_.has_value(); }
    int PendingOpenDescriptor() const { return pendingOpen_ ? pendingOpen_->fd : -1; }
    // Tries the pending open again: true when it has been answered.
    bool RetryPendingOpen();
    const HostFileTable &Files() const { return files_; }

  private:
    std::uint32_t Word(std::uint32_t offset) const;
    bool ReadText(std::uint32_t length, std::uint32_t address, std::uint32_t limit, std::string &text);
    bool ReadBlock(std::uint32_t size, unsigned char *block);
    bool CopyToOutput(std::uint32_t length, std::uint32_t address, bool error);
    bool WriteFile(int fd, std::uint32_t length, std::uint32_t address, std::uint32_t &written);
    bool ReadFile(int fd, std::uint32_t length, std::uint32_t address, std::uint32_t &count);
    bool WriteStat(std::uint32_t address, const struct stat &info);
    void Handle(std::uint32_t code, std::uint32_t &result, std::uint32_t &status, bool &later);
    std::uint32_t Open(std::uint32_t code, std::uint32_t &result);
    std::uint32_t OpenDirectoryEntry(std::uint32_t &result);

    HostIoCallbacks *callbacks_ = nullptr;
    HostFileTable files_;
    unsigned char block_[HostIoRequest::Size] = {};
    std::uint32_t address_ = 0;
    bool awaitingInput_ = false;
    struct PendingOpen {
        std::string name;
        std::uint32_t flags;
        int fd; // the read end opened already, or -1
    };
    std::optional<PendingOpen> pendingOpen_;
    // Opens the pending file if that needs no waiting: 1 opened (*fd), 0 still waiting, -1 failed.
    int TryOpen(PendingOpen &open, int *fd);
    std::uint32_t FinishOpen(int fd, std::uint32_t &result);
    std::uint32_t requestedLength_ = 0; // of the console line a request waits for
};
