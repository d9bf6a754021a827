// What a parallel interface unit sends, read as the zop modules read it: through the port driver's
// counted reads, the PpiLink that copies each packet out by the length the unit gave it, and the
// packet framing that puts the messages together.
#include "platform/pardrv/pardrv.h"
#include "platform/unitwire/unitwire.h"
#include "targetmodules/monitor/framers.h"
#include "targetmodules/zoplinks/ppilink.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string &UnitsDirectory() {
    static const std::string directory = [] {
        char name[] = "/tmp/zop-links-fuzz-XXXXXX";
        std::string made = ::mkdtemp(name) ? name : "/tmp";
        ::setenv("QP44_UNITS", made.c_str(), 1);
        return made;
    }();
    return directory;
}

constexpr std::size_t kMaxInput = 60000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > kMaxInput)
        return 0;
    unitwire::UnitListener listener(UnitsDirectory() + "/lpt1");
    if (!listener.IsListening())
        return 0;
    // The unit greets, sends the input in one piece and waits until the host has gone.
    std::thread unit([&] {
        int fd = listener.Accept();
        if (fd < 0)
            return;
        unitwire::SendPacket(fd, unitwire::kHello, "\x22zop", 4);
        if (size > 0)
            unitwire::SendPacket(fd, unitwire::kData, data, size);
        unsigned char type;
        std::string bytes;
        while (unitwire::ReceivePacket(fd, &type, &bytes)) {
        }
        ::close(fd);
    });
    auto device = std::make_unique<PpiLink>();
    PpiLink *ppi = device.get();
    if (ppi->Open("lpt1")) {
        // Every byte has arrived before the counted reads start, so that each run reads the same.
        std::uint32_t waiting = 0;
        for (int i = 0; i < 2000 && waiting < size; ++i) {
            VL_GetReadStatus(&waiting);
            if (waiting < size)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ppi->Control(PpiLink::kStartCounted, 0);
        TransportLink transport(std::move(device), std::make_unique<PacketFramer>());
        transport.GetFramer()->Open();
        std::vector<unsigned char> message(4096);
        for (int reads = 0; reads < 64; ++reads)
            if (transport.Read(message.data(), static_cast<int>(message.size()), 0, kReadPlain) == 0 &&
                transport.GetErrorCode() != kLinkTooLarge && transport.GetErrorCode() != kLinkNoRoom)
                break;
        transport.Close();
    }
    unit.join();
    return 0;
}
