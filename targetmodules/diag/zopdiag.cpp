// zopdiag: diagnostics of the parallel interface unit. It dumps the unit's diagnostics area (the
// download count, the trace log and the error log) through direct word access, runs the loop-back
// transfer tests against the loop-back image, or has that image run its JTAG tests.
#include "platform/os/event.h"
#include "support/base/searchpath.h"
#include "targetmodules/monitor/framers.h"
#include "targetmodules/monitor/messagebuffer.h"
#include "targetmodules/monitor/modulelibrary.h"
#include "targetmodules/monitor/semaphore.h"
#include "targetmodules/zoplinks/ppilink.h"
#include "targetmodules/zoplinks/wiriolink.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>
#include "support/base/standardoutput.h"

namespace {

constexpr std::uint32_t kMagicAddress = 0x80001150;
constexpr std::uint32_t kCountAddress = 0x80001154;
constexpr std::uint32_t kTraceLogAddress = 0x80001158;
constexpr std::uint32_t kValidMagic = 0xFEEDFACE;
constexpr int kLogTextSize = 4096;
constexpr int kReadWaitMilliseconds = 10000;

enum TestKind : std::uint32_t { kHostTest = 1, kJtagTest = 2 };

void Rule() { std::printf("%s\n", std::string(79, '=').c_str()); }

void Frame(const char *title) {
    const std::string dashes(79, '-');
    std::printf("\n%s\n%s\n%s\n", dashes.c_str(), title, dashes.c_str());
}

// Creates and opens the link the resource names ("lpt..." the parallel port, anything else the
// host link library), with the boot image given; without one the unit is reset.
bool CreateDataLink(const char *resource, const char *bootImage, std::unique_ptr<DeviceLink> *link,
                    WordAccess **words) {
    if (std::strncmp(resource, "lpt", 3) == 0) {
        std::unique_ptr<PpiLink> ppi(new (std::nothrow) PpiLink(bootImage));
        if (!ppi) {
            std::printf("Cannot create PpiLink class\n");
            return false;
        }
        if (!ppi->Open(resource)) {
            std::printf("Cannot open PpiLink\n");
            return false;
        }
        *words = ppi.get();
        *link = std::move(ppi);
    } else {
        std::unique_ptr<WirioLink> wirio(new (std::nothrow) WirioLink(bootImage));
        if (!wirio) {
            std::printf("Cannot create WirioLink class\n");
            return false;
        }
        if (!wirio->Open(resource)) {
            std::printf("Cannot open WirioLink\n");
            return false;
        }
        *words = wirio.get();
        *link = std::move(wirio);
    }
    if (!bootImage)
        (*link)->Control(3, 0);
    return true;
}

// One log as the unit holds it: its text (at most 4,096 bytes), length, write offset and wrap marker.
class LogViewer {
  public:
    LogViewer(const std::vector<char> &text, int length, int offset, int wrap)
        : text_(text), length_(length), offset_(offset), wrap_(wrap) {}

    void Print() {
        lock_.Wait(-1);
        int end = std::min(length_, kLogTextSize);
        int offset = std::clamp(offset_, 0, end);
        if (wrap_ == -1 && offset != 0) {
            Put(offset, end);
            Put(0, offset);
        } else if (wrap_ == -1) {
            Put(0, end);
        } else {
            Put(0, offset);
        }
        lock_.Release();
    }

  private:
    // The characters as they are: never a format. Unwritten (zero) bytes print nothing.
    void Put(int from, int to) {
        for (int i = from; i < to; ++i)
            if (text_[static_cast<std::size_t>(i)] != 0)
                std::putchar(text_[static_cast<std::size_t>(i)]);
    }

    std::vector<char> text_;
    int length_;
    int offset_;
    int wrap_;
    Semaphore lock_{true};
};

// Prints the log at the address; the address of the log behind it, or 0 when it could not be read.
std::uint32_t PrintTrace(WordAccess &words, std::uint32_t address) {
    std::uint32_t header[6];
    if (!words.PeekWords(address, 6, header)) {
        std::printf("PrintTrace - header peek failed\n");
        return 0;
    }
    int length = static_cast<int>(header[0]);
    int offset = static_cast<int>(header[1]);
    int wrap = static_cast<int>(header[2]);
    std::printf("(%d, %d, %d)\n", length, offset, wrap);
    if (length < wrap) {
        std::printf("Buffer length error\n");
        return 0;
    }
    if (length < offset) {
        std::printf("Buffer offset error\n");
        return 0;
    }
    // The viewer's text area holds 4,096 bytes: a longer log is read and printed that far.
    int count = std::min(length, kLogTextSize) / 4;
    std::vector<std::uint32_t> data(static_cast<std::size_t>(count));
    std::vector<char> text(kLogTextSize + 1, 0);
    if (count > 0 && !words.PeekWords(address + 24, count, data.data()))
        std::printf("PrintTrace - data peek failed\n");
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
            text[static_cast<std::size_t>(4 * i + b)] =
                static_cast<char>(data[static_cast<std::size_t>(i)] >> (8 * b));
    std::unique_ptr<LogViewer> viewer(new (std::nothrow) LogViewer(text, length, offset, wrap));
    if (!viewer)
        std::printf("PrintTrace - cannpt create log class\n");
    else
        viewer->Print();
    return address + static_cast<std::uint32_t>(length) + 28;
}

// False when the area could not be reached or read.
bool Dump(const char *resource) {
    Rule();
    std::printf("ZOP Diagnostics\n");
    Rule();
    std::printf("\n");
    std::unique_ptr<DeviceLink> link;
    WordAccess *words = nullptr;
    if (!CreateDataLink(resource, nullptr, &link, &words)) {
        std::printf("CreateDataLink failed\n");
        return false;
    }
    if (!words) {
        std::printf("Cannot create data link\n");
        return false;
    }
    std::uint32_t magic = 0xCAFEBABE;
    if (!words->PeekWords(kMagicAddress, 1, &magic)) {
        std::printf("Peeking magic # failed (0x%x)\n", magic);
        return false;
    }
    if (magic != kValidMagic) {
        std::printf("Invalid magic number (0x%x)\n", magic);
        return false;
    }
    std::uint32_t count = 0;
    if (!words->PeekWords(kCountAddress, 1, &count)) {
        std::printf("Peeking diagcount failed\n");
        return false;
    }
    ++count;
    std::printf("Diagnostics Download Count : %d\n", static_cast<int>(count));
    if (!words->PokeWords(kCountAddress, 1, &count)) {
        std::printf("Poking diagcount failed\n");
        return false;
    }
    Frame("Trace Log:");
    if (std::uint32_t next = PrintTrace(*words, kTraceLogAddress)) {
        Frame("Error Log:");
        PrintTrace(*words, next);
    }
    std::printf("\n");
    Rule();
    return true;
}

// The progress of the loop-back tests: drawn only on a terminal, never into a pipe or a file.
class Spinner {
  public:
    void Step() {
        if (shown_)
            std::fputs(kSteps[step_++ % 4], stdout);
    }

  private:
    static constexpr const char *kSteps[4] = {"|\b", "\\\b", "-\b", "/\b"};
    unsigned step_ = 0;
    bool shown_ = ::isatty(STDOUT_FILENO) == 1;
};

struct LoopTest {
    int size;
    int iterations;
    bool doWrites;
    bool doReads;
    bool doCheck;
    bool echo;
};

bool WaitForMessage(DeviceLink &link, int milliseconds) {
    WaitHandle handle = link.GetEventHandle();
    return WaitAny(std::span(&handle, 1), milliseconds) == 0;
}

// How long a loop-back read waits for the unit's answer: QP44_ZOPDIAG_READ_WAIT milliseconds when it
// is a number from 1 to 10000 (the tests' silent unit need not be waited for ten seconds), else ten
// seconds.
int ReadWaitMilliseconds() {
    const char *text = std::getenv("QP44_ZOPDIAG_READ_WAIT");
    char *end = nullptr;
    const long wait = text ? std::strtol(text, &end, 10) : 0;
    return text && *text && *end == '\0' && wait > 0 && wait <= kReadWaitMilliseconds ? static_cast<int>(wait)
                                                                                    : kReadWaitMilliseconds;
}

// One loop-back test: an empty reason when it passed.
std::string RunLoopTest(TransportLink &transport, const LoopTest &t, Spinner &spinner) {
    std::printf("Testing size = %d, iterations = %d, doWrites = %d, doReads = %d, doCheck = %d\n", t.size,
                t.iterations, t.doWrites, t.doReads, t.doCheck);
    MessageBuffer message;
    message.BeginWrite();
    message.PutWord(static_cast<std::uint32_t>(t.size));
    message.PutWord(static_cast<std::uint32_t>(t.iterations));
    message.PutBool(t.doWrites);
    message.PutBool(t.doReads);
    message.PutBool(t.echo);
    message.Send(transport, 0, kReadPlain);

    std::vector<unsigned char> sent(static_cast<std::size_t>(t.size));
    std::vector<unsigned char> received(MessageBuffer::kCapacity);
    unsigned char counter = 0;
    const int readWait = ReadWaitMilliseconds();
    for (int i = 0; i < t.iterations; ++i) {
        if (t.doWrites && t.doReads && t.doCheck) {
            for (unsigned char &b : sent)
                b = counter++;
            if (transport.Write(sent.data(), t.size, 0, kReadPlain) != t.size)
                return "write failed";
            spinner.Step();
            if (!WaitForMessage(transport, readWait))
                return "read timed out";
            int n = transport.Read(received.data(), static_cast<int>(received.size()), 0, kReadPlain);
            if (n == 0)
                return "read failed";
            spinner.Step();
            if (n < t.size || std::memcmp(received.data(), sent.data(), sent.size()) != 0)
                return "data check failed\n";
            continue;
        }
        if (t.doWrites) {
            if (!message.Send(transport, 0, kReadPlain))
                return "write failed";
            spinner.Step();
        }
        if (t.doReads) {
            if (!WaitForMessage(transport, readWait))
                return "read timed out";
            if (transport.Read(received.data(), static_cast<int>(received.size()), 0, kReadPlain) == 0)
                return "read failed";
            spinner.Step();
        }
    }
    return {};
}

// The iterations of each test of the series at most: QP44_ZOPDIAG_ITERATIONS when it is a positive
// number (the tests' shorter series, which still sends every size), else no limit.
int IterationLimit() {
    const char *text = std::getenv("QP44_ZOPDIAG_ITERATIONS");
    char *end = nullptr;
    const long limit = text ? std::strtol(text, &end, 10) : 0;
    return text && *text && *end == '\0' && limit > 0 && limit <= 1024 ? static_cast<int>(limit) : 1024;
}

std::string RunHostSeries(TransportLink &transport) {
    std::vector<LoopTest> series = {{1024, 10, true, true, true, true}, {10, 1024, true, true, true, true}};
    for (int size = 1; size <= 1023; ++size)
        series.push_back({size, 32, true, true, true, false});
    for (int size = 1; size <= 1023; ++size)
        series.push_back({size, 256, false, true, true, false});
    for (int size = 1; size <= 1023; ++size)
        series.push_back({size, 256, true, false, true, false});
    for (int size = 1; size <= 1023; ++size)
        series.push_back({size, 256, true, true, false, false});
    const int limit = IterationLimit();
    for (LoopTest &t : series)
        t.iterations = std::min(t.iterations, limit);
    Spinner spinner;
    for (const LoopTest &t : series) {
        std::string reason = RunLoopTest(transport, t, spinner);
        if (!reason.empty())
            return reason;
    }
    return {};
}

bool RunJtagTest(TransportLink &transport) {
    std::printf("Running JTAG tests.  Please wait...\n");
    std::fflush(stdout);
    std::vector<unsigned char> received(MessageBuffer::kCapacity);
    WaitForMessage(transport, kWaitInfinite);
    if (transport.Read(received.data(), static_cast<int>(received.size()), 0, kReadPlain) == 0) {
        std::printf("read failed\n");
        return false;
    }
    std::printf("JtagTests complete\n");
    return received[0] != 0;
}

// True when the test ran and passed.
bool Test(const char *resource, TestKind kind) {
    std::string image = FindOnSearchPath("loopback.btl");
    if (image.empty()) {
        std::printf("cannot find loopback.btl\n");
        return false;
    }
    std::unique_ptr<DeviceLink> link;
    WordAccess *words = nullptr;
    if (!CreateDataLink(resource, image.c_str(), &link, &words)) {
        std::printf("cannot create data link\n");
        return false;
    }
    link->Control(PpiLink::kStartCounted, 0);
    std::unique_ptr<TransportLink> transport(
        new (std::nothrow) TransportLink(std::move(link), std::make_unique<PacketFramer>()));
    if (!transport) {
        std::printf("cannot create host link\n");
        return false;
    }
    transport->GetFramer()->Open();
    MessageBuffer control;
    control.BeginWrite();
    control.PutWord(kind);
    bool passed = false;
    if (!control.Send(*transport, 0, kReadPlain)) {
        std::printf("Cannot write control message\n");
    } else if (kind == kHostTest) {
        std::string reason = RunHostSeries(*transport);
        passed = reason.empty();
        if (passed)
            std::printf("TEST PASSED\n");
        else
            std::printf("TEST FAILED - reason : \"%s\"\n", reason.c_str());
    } else {
        passed = RunJtagTest(*transport);
        std::printf(passed ? "TEST PASSED\n" : "TEST FAILED\n");
    }
    transport->Close();
    return passed;
}

} // namespace

int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
    if (argc < 2) {
        std::printf("format: zopdiag {resource name} [{options}]\n");
        return -1;
    }
    InitSearchPath();
    const char *option = argc > 2 ? argv[2] : "";
    bool ok = false;
    if (std::strcmp(option, "-testhost") == 0)
        ok = Test(argv[1], kHostTest);
    else if (std::strcmp(option, "-testtap") == 0)
        ok = Test(argv[1], kJtagTest);
    else
        ok = Dump(argv[1]);
    std::fflush(stdout);
    // A unit that cannot be reached, an area that cannot be read or a failed test is a failure.
    return ok ? 0 : 1;
}
