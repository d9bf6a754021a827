// unitemu: an emulated interface unit serving one monitor link on an inherited packet socket.
#include "tests/tools/unitemu/seqpacketlink.h"
#include "tests/tools/unitemu/unitemulator.h"
#include "tests/tools/unitemu/unitengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Usage() {
    std::fprintf(stderr, "usage: unitemu --fd N [--framer crc|length|packet]\n"
                         "  serves the monitor protocol on the packet socket N until its peer closes\n");
}

} // namespace

int main(int argc, char **argv) {
    int fd = -1;
    FramerKind kind = FramerKind::kLength;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--fd" && i + 1 < argc) {
            fd = std::atoi(argv[++i]);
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
    SeqPacketLink link(fd, true);
    link.Open("unit");
    auto framer = MakeFramer(kind);
    framer->Open();
    UnitEngine engine;
    Bytes buffer(8192);
    for (;;) {
        int n = framer->Read(link, buffer.data(), static_cast<int>(buffer.size()), -1, kReadPlain);
        if (n == 0) {
            if (link.GetErrorCode() == kLinkClosed)
                return 0;
            continue;
        }
        for (const UnitOutput &output : engine.Handle(buffer.data(), static_cast<std::size_t>(n)))
            framer->Write(link, output.bytes.data(), static_cast<int>(output.bytes.size()), 5, kReadPlain);
        for (const Bytes &m : engine.TakeUnsolicited())
            framer->Write(link, m.data(), static_cast<int>(m.size()), 5, kReadPlain);
    }
}
