// Image files on one 16 MiB RAM segment of a core dump: MB/s of `dump` and `fill` for each file kind,
// the time of a `core -save` plus `core -load` round trip, and our readers against the peers that
// read the same files (`xxd -r` for hex records, `objcopy` for S-records).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"

namespace fs = std::filesystem;

namespace {

// Fills a RAM segment with a pattern, then times dumping it to a file and filling it back for each
// format. The peers read those same dumped files, so the dumps must come first. Work happens in a
// private temporary directory through relative names, which the shell commands share. A failed
// command ends the process, so a figure is printed only after its command succeeded.
constexpr std::uint32_t kSize = 16u * 1024u * 1024u;
// Decimal megabytes, about 16.78 for 16 MiB, so 0.1 s prints as 167.8 MB/s.
constexpr double kMegabytes = kSize / 1e6;

double Seconds(const std::function<void()> &work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Points at main's local front end; Run dereferences it unchecked, so it must be set before the
// first command.
TestFrontEnd *gFrontEnd;

void Run(const std::string &command) {
    gFrontEnd->Run(command + "\n");
    if (gFrontEnd->failed) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), gFrontEnd->error.c_str());
        std::exit(1);
    }
}

// The time includes starting the shell and the peer program.
double Shell(const std::string &command) {
    return Seconds([&] {
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            std::exit(1);
        }
    });
}

} // namespace

int main() {
    fs::path home = fs::current_path();
    // mkdtemp replaces the X's in place, so tmpl then holds the real directory name.
    std::string tmpl = (fs::temp_directory_path() / "image_transfer.XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return 1;
    fs::current_path(tmpl);

    {
        TestFrontEnd frontEnd;
        gFrontEnd = &frontEnd;
        // The toolset's start-up procedures, among them `processor`, which core-dump scripts run.
        Run(std::string("include ") + QP44_SOURCE_DIR + "/stdcfg/qp44run.cfg");
        Run("core");
        Run("processor qp44c2");
        Run("memory ram 0x80000000 " + std::to_string(kSize) + " RAM");
        std::vector<unsigned char> bytes(kSize);
        // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 1, byte 256
        // is 14.
        for (std::uint32_t i = 0; i < kSize; ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 + (i >> 8) * 13 + 1);
        Spaces().Find(0)->memory->PokeBytes(0x80000000u, kSize, bytes.data(), 0);

        std::printf("%-34s %10s\n", "16 MiB RAM segment of a core dump", "MB/s");
        const struct {
            // The order matters: fillSeconds[0] and [1] are compared with the hex and S-record
            // peers below. A raw binary file carries no addresses, so its fill is given one.
            const char *option, *file, *fillExtra;
        } kinds[] = {{"-h", "f.hex", ""}, {"-s", "f.srec", ""}, {"-b", "f.bin", " -a 0x80000000"}};
        double fillSeconds[3];
        for (int i = 0; i < 3; ++i) {
            const auto &k = kinds[i];
            double d = Seconds([&] {
                Run(std::string("dump ") + k.option + " " + k.file + " 0x80000000 " + std::to_string(kSize));
            });
            std::printf("dump %-29s %10.1f\n", k.option, kMegabytes / d);
            fillSeconds[i] =
                Seconds([&] { Run(std::string("fill ") + k.option + " " + k.file + k.fillExtra); });
            std::printf("fill %-29s %10.1f\n", k.option, kMegabytes / fillSeconds[i]);
        }

        double roundTrip = Seconds([&] {
            Run("core -s snap");
            Run("core -l snap.in");
        });
        std::printf("core -save + core -load round trip  %8.3f s\n", roundTrip);

        // The negative seek takes the segment's base off each address; otherwise the output would
        // start 2 GiB into x.bin.
        double xxd = Shell("xxd -r -c 32 -s -0x80000000 f.hex > x.bin");
        // Keeps the first line, drops the other S0 and S9 lines and ends with a single S9. This
        // preparation is not timed.
        Shell("{ head -n 1 f.srec; grep -v -e '^S0' -e '^S9' f.srec; echo S9030000FC; } > j.srec");
        double objcopy = Shell("objcopy -I srec -O binary j.srec j.bin");
        // Peer time over our time: 0.4 s against 0.5 s gives 0.80, and above 1 ours is faster.
        std::printf("peer xxd -r -c 32 (hex)            %10.1f MB/s  ours/peer speed %.2f (goal >= 0.5)\n",
                    kMegabytes / xxd, xxd / fillSeconds[0]);
        std::printf("peer objcopy -I srec (S-records)   %10.1f MB/s  ours/peer speed %.2f (goal >= 0.5)\n",
                    kMegabytes / objcopy, objcopy / fillSeconds[1]);
        gFrontEnd = nullptr;
    }

    // Step out of the temporary directory before deleting it.
    fs::current_path(home);
    fs::remove_all(tmpl);
    return 0;
}
