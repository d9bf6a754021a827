// unitemu: an emulated interface unit serving one monitor link on an inherited packet socket; also
// writes the fuzz seeds of the link readers from real traffic.
#include "targetmodules/monitor/tapmonitorservice.h"
#include "tests/tools/unitemu/seqpacketlink.h"
#include "tests/tools/unitemu/unitemulator.h"
#include "tests/tools/unitemu/unittcp.h"
#include "tests/tools/unitemu/zebparunit.h"
#include "tests/tools/unitemu/zopunit.h"
#include "tests/tools/unitemu/zunusbunit.h"
#include <memory>

#include "tests/tools/unitemu/unitengine.h"
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>

namespace {

void Usage() {
    std::fprintf(
        stderr,
        "usage: unitemu --fd N [--framer crc|length|packet]\n"
        "  serves the monitor protocol on the packet socket N until its peer closes\n"
        "       unitemu --tcp ADDRESS [--board FILE]... [--log FILE] [--show-log all|PREFIX,...]\n"
        "               [-- PROGRAM ARGS...]\n"
        "  serves the loader on ADDRESS port 9735 and the monitor on port 9737 until ended,\n"
        "  or while PROGRAM runs (its exit status is unitemu's); with a board behind the unit,\n"
        "  whose log goes to FILE at the end, or its lines with the prefixes after the program's output\n"
        "       unitemu --units DIR --zop NAME [--access interrupt|synchronous]\n"
        "       unitemu --units DIR --zeb NAME | --zun INSTANCE-ID\n"
        "  publishes a parallel interface unit (zop) as DIR/NAME, the Ethernet unit on the\n"
        "  parallel port as DIR/NAME (lpt1), or a USB unit as DIR/zun/INSTANCE-ID (DIR is\n"
        "  the QP44_UNITS of its users) until ended\n"
        "       unitemu --seed framers|replies DIR\n"
        "  writes fuzz seeds: framed unit messages, or the unit's replies to a session\n");
}

// Seeds are chunks, each after a two-byte little-endian length.
void AppendChunk(Bytes *out, const unsigned char *data, std::size_t n) {
    // The casts keep bits 0 to 7 and then bits 8 to 15, so n must stay below 65536. A chunk of
    // 1025 bytes (0x0401) starts with 01 04.
    out->push_back(static_cast<unsigned char>(n));
    out->push_back(static_cast<unsigned char>(n >> 8));
    out->insert(out->end(), data, data + n);
}

// Replaces a file that already exists. The temporary stream is flushed and closed at the end of
// the statement, so the seed is on its way to disk before the caller goes on.
void WriteFile(const std::string &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Keeps every device write as one chunk.
class RecordingLink : public DeviceLink {
  public:
    int Open(const char *) override { return 1; }
    int Close() override { return 1; }
    int Read(void *, int, int, int) override { return 0; }
    // Answers with the full size, so a framer takes the write as complete and goes on with its
    // next one. A message that a framer sends in several writes becomes several chunks, in the
    // order they were sent.
    int Write(const void *buffer, int size, int, int) override {
        AppendChunk(&chunks, static_cast<const unsigned char *>(buffer), static_cast<std::size_t>(size));
        return size;
    }
    int Control(int, int) override { return 1; }
    Bytes chunks;
};

// A link whose far end is the engine itself: each message written is handled at once, and the
// replies are both read back and recorded.
class EngineLink : public DeviceLink {
  public:
    int Open(const char *) override { return 1; }
    int Close() override { return 1; }
    // Hands over the oldest queued reply and does not wait: with an empty queue it returns 0 at
    // once, whatever the time-out. Arming also returns 0 and leaves the queue as it is.
    int Read(void *buffer, int size, int, int mode) override {
        if (mode == kReadArm || pending.empty())
            return 0;
        Bytes m = std::move(pending.front());
        pending.pop_front();
        // A reply longer than the caller's buffer is cut to size and the rest is dropped, as with
        // a packet. The seed records the n bytes handed over, not the whole reply, so it holds
        // what the reader really saw.
        int n = std::min<int>(size, static_cast<int>(m.size()));
        std::memcpy(buffer, m.data(), static_cast<std::size_t>(n));
        AppendChunk(&replies, m.data(), static_cast<std::size_t>(n));
        return n;
    }
    // The engine runs inside this call, so a Read straight after a Write finds the reply waiting.
    // No second thread is needed, and the recorded session comes out the same on each run.
    int Write(const void *buffer, int size, int, int) override {
        for (UnitOutput &o :
             engine.Handle(static_cast<const unsigned char *>(buffer), static_cast<std::size_t>(size)))
            pending.push_back(std::move(o.bytes));
        return size;
    }
    // Answers 0 to the question whether the link signals arrivals, as SeqPacketLink does when it
    // offers no descriptor to wait on.
    int Control(int, int) override { return 0; }
    UnitEngine engine;
    std::deque<Bytes> pending;
    Bytes replies;
};

// Adds no header, length or check bytes: one message is one device read or write. The replies
// recorded under it are therefore bare unit messages, without the bytes of a framing.
class WholeFramer : public Framer {
  public:
    int Open() override { return 1; }
    int Close() override { return 1; }
    int Read(DeviceLink &d, void *b, int s, int t, int m) override { return d.Read(b, s, t, m); }
    int Write(DeviceLink &d, const void *b, int n, int t, int m) override { return d.Write(b, n, t, m); }
};

// Writes one file for each pairing of three framer kinds with four lengths, twelve in all, named
// such as the framer's name followed by "-1025". Each file is the kind's index in one byte, then
// the chunks the framer wrote for a single message.
int SeedFramers(const std::string &dir) {
    const FramerKind kinds[] = {FramerKind::kCrc, FramerKind::kLength, FramerKind::kPacket};
    for (int k = 0; k < 3; ++k) {
        // 1024 and 1025 lie on either side of a 1024-byte boundary, and 3000 reaches past two of
        // them, so a framer that splits long messages is seen with and without a split.
        for (int length : {5, 1024, 1025, 3000}) {
            Bytes message(static_cast<std::size_t>(length));
            // Multiplying by 31 and keeping the low byte gives a pattern that repeats only after
            // 256 bytes: byte 8 is 248 and byte 9 is 279 - 256 = 23. A lost or shifted piece
            // therefore shows.
            for (int i = 0; i < length; ++i)
                message[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 31);
            RecordingLink link;
            auto framer = MakeFramer(kinds[k]);
            framer->Open();
            framer->Write(link, message.data(), length, 5, kReadPlain);
            // The first byte is the index into kinds: 0 crc, 1 length, 2 packet. Reordering that
            // array changes what existing seeds mean to their reader.
            Bytes seed{static_cast<unsigned char>(k)};
            seed.insert(seed.end(), link.chunks.begin(), link.chunks.end());
            WriteFile(dir + "/" + FramerName(kinds[k]) + "-" + std::to_string(length), seed);
        }
    }
    return 0;
}

// The replies of the requests the replies target makes, in its order.
int SeedReplies(const std::string &dir) {
    // Variant 0 is the plain session. Variant 1 has a message queued and a negative answer
    // arranged beforehand, so the same requests also yield a refusal and a filled poll.
    for (int variant = 0; variant < 2; ++variant) {
        auto device = std::make_unique<EngineLink>();
        // The device moves into the transport link below, so this plain pointer is kept to reach
        // the engine and the recorded replies. It must not be used once tm.link has given the
        // device up.
        EngineLink *link = device.get();
        link->engine.connected = true;
        link->engine.polled = true;
        if (variant == 1) {
            link->engine.QueueDcuMessage(Bytes{0x10, 0, 0x30, 0, 0, 1, 2, 3, 4});
            link->engine.AddFault(UnitFault::Negative(5, "no memory"));
        }
        TapMonitorService tm(nullptr);
        tm.link = new TransportLink(std::move(device), std::make_unique<WholeFramer>());
        tm.link->Open("seed");
        tm.connected = 1;
        tm.privateIdSupported = 1;
        Bytes tree(1500, 0x5A);
        tm.ProfileSendTree(tree.data(), 1500);
        // Drops the answers to the tree upload, so the seed starts with the answer to PeekBytes.
        // The uploaded tree stays in the engine for ProfileGetTree further down.
        link->replies.clear();
        std::vector<unsigned char> buffer(1000);
        std::uint32_t word = 0;
        WordIOOperation ops[64] = {};
        void *back = nullptr;
        int length = 0;
        DcuMessage message;
        // Replies carry no mark of the request they belong to in the seed, so they are matched by
        // position. Adding, removing or moving a call here shifts every later reply.
        tm.PeekBytes(0, buffer.data(), 1000, 0);
        tm.WordIO(64, ops);
        tm.SingleWordIO(0, 0, 0, 0, &word);
        tm.GetDeviceId(&word);
        tm.GetPrivateID(&word, &word, &word);
        tm.PollDcuMessage(&message);
        tm.ProfileGetTree(&back, &length);
        tm.MemSet(0, 0, 4, 0);
        tm.connected = 0;
        WriteFile(dir + "/session-" + std::to_string(variant), link->replies);
    }
    return 0;
}

} // namespace

// Blocks until the program is asked to end.
void WaitForTheEnd() {
    // sigwait takes a signal that is blocked and pending, so both are blocked here even if the
    // caller has done so already. The signal is consumed instead of ending the process, which lets
    // the callers return and their units be destroyed in the normal way.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int which = 0;
    sigwait(&signals, &which);
}

// Publishes one unit and holds it until a signal comes. When several unit names are given, --zop
// wins over --zeb, and --zeb over --zun. Returns 2 for wrong arguments and 1 when the unit cannot
// be published.
int ServeZop(int argc, char **argv) {
    std::string units, name, zeb, zun;
    ZopBehaviour behaviour;
    // Options are read in pairs, and the test on i + 1 keeps the value inside argv. An --access
    // value other than the two known ones falls through to the usage text.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--units")
            units = value;
        else if (arg == "--zop")
            name = value;
        else if (arg == "--zeb")
            zeb = value;
        else if (arg == "--zun")
            zun = value;
        else if (arg == "--access" && (value == "interrupt" || value == "synchronous"))
            behaviour.portMode = value == "interrupt" ? 0x22 : 0x32;
        else
            return Usage(), 2;
    }
    if (units.empty() || (name.empty() && zeb.empty() && zun.empty()))
        return Usage(), 2;
    // A new thread inherits the signal mask of its creator. Blocked later, SIGTERM could be
    // delivered to the unit's thread and end the process before WaitForTheEnd sees it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before the unit's thread starts
    // The owners are declared outside the branches below, so the unit made in one of them lives
    // until the wait is over.
    std::unique_ptr<ZopUnit> zop;
    std::unique_ptr<ZebParUnit> parallel;
    std::unique_ptr<ZunUsbUnit> usb;
    bool listening;
    if (!name.empty())
        listening = (zop = std::make_unique<ZopUnit>(units, name, behaviour))->Listening();
    else if (!zeb.empty())
        listening = (parallel = std::make_unique<ZebParUnit>(units, zeb))->Listening();
    else
        listening = (usb = std::make_unique<ZunUsbUnit>(units, zun))->Listening();
    if (!listening) {
        std::fprintf(stderr, "unitemu: cannot publish the unit in %s\n", units.c_str());
        return 1;
    }
    WaitForTheEnd();
    return 0;
}

// The unit on TCP, with a board behind it when one is named; runs a program against it when one
// follows "--".
int ServeTcp(int argc, char **argv) {
    std::string address, logFile, boardText;
    std::vector<std::string> shown; // prefixes of the log lines shown after the program
    bool showLog = false, withBoard = false;
    int program = 0;
    // Stops as soon as a program is found: what follows "--" belongs to that program, even where
    // it looks like an option of this tool. A "--" with nothing after it ends in the usage text.
    for (int i = 1; i < argc && program == 0; ++i) {
        std::string arg = argv[i];
        if (arg == "--" && i + 1 < argc) {
            program = i + 1;
        } else if (arg == "--show-log" && i + 1 < argc) {
            showLog = true;
            // Splits the list at its commas and skips empty parts. For "a,,b" start runs 0, 2, 3
            // and then 5, past the size of 4, and leaves "a" and "b". The word "all" adds no
            // prefix, and an empty set of prefixes shows the whole log.
            std::string list = argv[++i];
            for (std::size_t start = 0; start <= list.size();) {
                std::size_t comma = std::min(list.find(',', start), list.size());
                if (comma > start && list.substr(start, comma - start) != "all")
                    shown.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (arg == "--board" && i + 1 < argc) {
            // Several boards are read as one text, in order.
            std::ifstream in(argv[++i]);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Reading through stream buffer iterators leaves the stream's state alone, so a failed
            // state here without end-of-file comes from the opening.
            if (!in && !in.eof()) {
                std::fprintf(stderr, "unitemu: cannot read %s\n", argv[i]);
                return 1;
            }
            // The added newline keeps the last line of one file from running into the first line
            // of the next. Line numbers in a parse error count through the joined text, not within
            // one file.
            boardText += text + "\n";
            withBoard = true;
        } else if (i + 1 < argc && (arg == "--tcp" || arg == "--log")) {
            (arg == "--tcp" ? address : logFile) = argv[++i];
        } else {
            return Usage(), 2;
        }
    }
    BoardDescription board;
    std::string error;
    if (withBoard && !ParseBoard(boardText, &board, &error)) {
        std::fprintf(stderr, "unitemu: %s\n", error.c_str());
        return 1;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before the unit's thread starts
    UnitTcpServer server(address);
    if (!server.Listening()) {
        std::fprintf(stderr, "unitemu: cannot listen on %s\n", address.c_str());
        return 1;
    }
    if (withBoard)
        server.LoadBoard(std::move(board));
    int status = 0;
    if (program) {
        // The mask survives fork and exec, so the program would otherwise start with SIGTERM and
        // SIGINT blocked and could not be ended by them.
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        std::fflush(stdout);
        pid_t child = ::fork();
        if (child == 0) {
            ::execvp(argv[program], argv + program);
            // Reached only when execvp fails. _exit leaves without running the exit handlers
            // copied from the parent, and 127 is the status shells use for a command that cannot
            // be run.
            std::fprintf(stderr, "unitemu: cannot run %s\n", argv[program]);
            ::_exit(127);
        }
        int wstatus = 0;
        // A signal handler can interrupt the wait, so EINTR tries again. After a failed fork child
        // is negative and the loop is skipped.
        while (child > 0 && ::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
        }
        // A failed fork gives 1, a normal exit gives the program's own status, and death by a
        // signal gives 128 plus its number as in a shell: SIGKILL, 9, becomes 137.
        status = child < 0 ? 1 : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    } else {
        WaitForTheEnd();
    }
    // What the program sent last (its disconnect) is served before the unit stops.
    server.WaitForHostGone(2000);
    server.Stop();
    std::vector<std::string> log = server.BoardLog();
    if (!logFile.empty()) {
        std::ofstream out(logFile);
        for (const std::string &line : log)
            out << line << '\n';
        // How many requests the unit served, for the benchmarks.
        out << "requests " << server.Log().size() << '\n';
    }
    // Comparing rfind at position 0 with 0 tests for a prefix without searching the rest of the
    // line. Printing waits until the program has ended, so the log does not mix with its output.
    if (showLog)
        for (const std::string &line : log)
            if (shown.empty() || std::any_of(shown.begin(), shown.end(),
                                             [&line](const std::string &p) { return line.rfind(p, 0) == 0; }))
                std::printf("unit> %s\n", line.c_str());
    return status;
}

// The first argument picks the TCP or the published-unit form; in a later place --units and --tcp
// are refused. The remaining forms are parsed here: --seed writes its files and returns at once,
// and --fd leads to the serving loop, with length framing unless told otherwise.
int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == "--units")
        return ServeZop(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--tcp")
        return ServeTcp(argc, argv);
    int fd = -1;
    FramerKind kind = FramerKind::kLength;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--fd" && i + 1 < argc) {
            fd = std::atoi(argv[++i]);
        } else if (arg == "--seed" && i + 2 < argc) {
            std::string kind = argv[i + 1];
            if (kind == "framers")
                return SeedFramers(argv[i + 2]);
            if (kind == "replies")
                return SeedReplies(argv[i + 2]);
            Usage();
            return 2;
        } else if (arg == "--framer" && i + 1 < argc) {
            std::string name = argv[++i];
            if (name == "crc")
                kind = FramerKind::kCrc;
            else if (name == "length")
                kind = FramerKind::kLength;
            else if (name == "packet")
                kind = FramerKind::kPacket;
            else
                return Usage(), 2;
        } else {
            Usage();
            return 2;
        }
    }
    if (fd < 0) {
        Usage();
        return 2;
    }
    // The link takes over the descriptor and closes it when main returns. The value true makes it
    // offer the socket itself for waiting.
    SeqPacketLink link(fd, true);
    link.Open("unit");
    auto framer = MakeFramer(kind);
    framer->Open();
    UnitEngine engine;
    Bytes buffer(8192);
    for (;;) {
        // A time-out of -1 waits without limit, so the loop sleeps here while the host is silent.
        int n = framer->Read(link, buffer.data(), static_cast<int>(buffer.size()), -1, kReadPlain);
        // 0 stands for every failure, so the error code has to tell them apart: a closed peer is
        // the normal end with status 0, and other codes go back to reading.
        if (n == 0) {
            if (link.GetErrorCode() == kLinkClosed)
                return 0;
            continue;
        }
        // Replies go out before the messages the unit sends on its own. Those wait in the engine
        // until a host message has been handled, because nothing else wakes this loop.
        for (const UnitOutput &output : engine.Handle(buffer.data(), static_cast<std::size_t>(n)))
            framer->Write(link, output.bytes.data(), static_cast<int>(output.bytes.size()), 5, kReadPlain);
        for (const Bytes &m : engine.TakeUnsolicited())
            framer->Write(link, m.data(), static_cast<int>(m.size()), 5, kReadPlain);
    }
}
