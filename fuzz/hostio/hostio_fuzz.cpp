// Host I/O request blocks as the service reads them from target memory: the input is target memory
// from 0x80000000 on, holding up to eight request blocks at 64-byte steps from its start. Console
// requests are answered at once; output, exits and debugger commands go nowhere. Files are kept in
// a scratch directory: every name the target opens for a file becomes "f" there, so no input can
// create or change a file elsewhere (stat and directory listings only read, and keep their names).
#include "hostio/hostio.h"
#include "support/base/byteorder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::uint32_t kBase = 0x80000000;
constexpr std::size_t kMaxMemory = 0x10000;

class Target : public HostIoCallbacks {
  public:
    std::vector<unsigned char> memory;
    HostIoService *service = nullptr;

    void ProgramExit(std::int32_t) override {}
    std::uint32_t RemoteExecute(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                std::uint32_t &result) override {
        result = 0;
        return HOSTIO_FAILED;
    }
    int RequestLine(std::uint32_t) override {
        service->DeliverInformInput("a line\n", 7);
        return 0;
    }
    int RequestKey() override { return 0; }
    int PollKey(int &key) override {
        key = 'k';
        return 0;
    }
    void WriteOut(std::uint32_t, const char *) override {}
    void WriteError(std::uint32_t, const char *) override {}
    bool ReadMemory(std::uint32_t address, std::uint32_t length, void *buffer) override {
        if (!Inside(address, length))
            return false;
        std::memcpy(buffer, memory.data() + (address - kBase), length);
        return true;
    }
    bool WriteMemory(std::uint32_t address, std::uint32_t length, const void *buffer) override {
        if (!Inside(address, length))
            return false;
        std::memcpy(memory.data() + (address - kBase), buffer, length);
        return true;
    }

  private:
    bool Inside(std::uint32_t address, std::uint32_t length) const {
        return address >= kBase && address - kBase <= memory.size() &&
               length <= memory.size() - (address - kBase);
    }
};

char scratch[] = "/tmp/hostio-fuzz-XXXXXX";

void LeaveScratchDirectory() {
    unlink("f");
    rmdir(scratch);
}

void EnterScratchDirectory() {
    static bool entered = false;
    if (entered)
        return;
    if (!mkdtemp(scratch) || chdir(scratch) != 0)
        std::abort();
    std::atexit(LeaveScratchDirectory);
    entered = true;
}

// Points the name of an open request at the text "f" kept after the image.
void ConfineOpen(Target &target, std::uint32_t block) {
    const unsigned char *request = target.memory.data() + block;
    const std::uint32_t code = GetU32LE(request + HostIoRequest::Code);
    if (code != HOSTIO_OPEN_MODE && code != HOSTIO_OPEN_FLAGS)
        return;
    const std::uint32_t params = GetU32LE(request + HostIoRequest::Argument2) - kBase;
    const std::uint32_t name = static_cast<std::uint32_t>(target.memory.size() - 1);
    if (params <= name && name - params >= 8) {
        PutU32LE(target.memory.data() + params, 1);
        PutU32LE(target.memory.data() + params + 4, kBase + name);
    } else {
        // The block is not where the name can be rewritten: the host open must not happen, so the
        // request becomes one that the service fails.
        PutU32LE(target.memory.data() + block + HostIoRequest::Code, 12);
    }
    target.memory[name] = 'f';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    EnterScratchDirectory();
    unlink("f");
    Target target;
    // The image, then one byte that holds the confined file name.
    target.memory.assign(data, data + std::min(size, kMaxMemory));
    target.memory.push_back('f');
    HostIoService service;
    target.service = &service;
    service.InitInformService(&target);
    for (std::uint32_t block = 0;
         block + HostIoRequest::Size < target.memory.size() && block < 8 * HostIoRequest::Size;
         block += HostIoRequest::Size) {
        ConfineOpen(target, block);
        bool ended = false;
        service.ProcessInformRequest(kBase + block, ended);
        if (service.AwaitingInput())
            service.DeliverInformInput("k", 1);
    }
    service.CloseInformFiles();
    return 0;
}
