// The three framings of the target modules' transports reading what a unit sends: the input is cut
// into the device reads the framer sees (a two-byte length before each read).
#include "targetmodules/monitor/framers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

// Stands in for a device by playing back queued chunks, one for each successful read. The fuzz
// entry point picks one of three framers by the first byte, fills the queue from the rest and lets
// the framer read through this link, so the cuts in the input decide where a message is split.
class ReplayLink : public DeviceLink {
  public:
    int Open(const char *) override { return 1; }
    int Close() override { return 1; }
    // A chunk is used up even when it is longer than size: 10 bytes read with size 4 give 4 and
    // lose 6. An empty chunk returns 0 without setting an error, unlike an empty queue.
    int Read(void *buffer, int size, int, int mode) override {
        if (mode == kReadArm || chunks.empty()) {
            SetError(kLinkIoFailed);
            return 0;
        }
        std::vector<unsigned char> chunk = std::move(chunks.front());
        chunks.pop_front();
        int n = std::min<int>(size, static_cast<int>(chunk.size()));
        std::copy_n(chunk.begin(), n, static_cast<unsigned char *>(buffer));
        return n;
    }
    int Write(const void *, int size, int, int) override { return size; }
    int Control(int, int) override { return 1; }

    std::deque<std::vector<unsigned char>> chunks;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    int which = data[0] % 3;
    ReplayLink link;
    for (std::size_t i = 1; i + 2 <= size;) {
        // Low byte first: 05 01 gives 5 + 256 = 261, then cut to the bytes left.
        std::size_t n = data[i] | (data[i + 1] << 8);
        i += 2;
        n = std::min(n, size - i);
        link.chunks.emplace_back(data + i, data + i + n);
        i += n;
    }
    CrcFramer crc;
    LengthFramer length;
    PacketFramer packet;
    Framer *framers[] = {&crc, &length, &packet};
    Framer &framer = *framers[which];
    framer.Open();
    std::vector<unsigned char> message(4096);
    // The cap ends the loop even if a framer returns without taking a chunk.
    for (int reads = 0; reads < 64 && !link.chunks.empty(); ++reads)
        framer.Read(link, message.data(), static_cast<int>(message.size()), 0, 0);
    return 0;
}
