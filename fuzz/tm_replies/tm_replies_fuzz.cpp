// The module object reading a unit's replies and unasked debug-unit messages: every request is
// answered with the next message of the input (a two-byte length before each), over a link that
// hands the messages over whole.
#include "targetmodules/monitor/tapmonitorservice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

class ReplyLink : public DeviceLink {
  public:
    int Open(const char *) override { return 1; }
    int Close() override { return 1; }
    int Read(void *buffer, int size, int, int mode) override {
        if (mode == kReadArm)
            return 0;
        if (replies.empty()) {
            SetError(kLinkClosed);
            return 0;
        }
        std::vector<unsigned char> reply = std::move(replies.front());
        replies.pop_front();
        int n = std::min<int>(size, static_cast<int>(reply.size()));
        std::copy_n(reply.begin(), n, static_cast<unsigned char *>(buffer));
        return n;
    }
    int Write(const void *, int size, int, int) override { return size; }
    int Control(int, int) override { return 0; } // polled: replies are read as they are awaited

    std::deque<std::vector<unsigned char>> replies;
};

// Frames nothing: one device read is one message.
class WholeFramer : public Framer {
  public:
    int Open() override { return 1; }
    int Close() override { return 1; }
    int Read(DeviceLink &d, void *b, int s, int t, int m) override { return d.Read(b, s, t, m); }
    int Write(DeviceLink &d, const void *b, int n, int t, int m) override { return d.Write(b, n, t, m); }
};

class Sink : public DcuMessageSink {
  public:
    int OnDcuMessage(DcuMessage *m) override { return m->length <= DcuMessage::kDataSize; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    auto device = std::make_unique<ReplyLink>();
    ReplyLink *link = device.get();
    for (std::size_t i = 0; i + 2 <= size;) {
        std::size_t n = data[i] | (data[i + 1] << 8);
        i += 2;
        n = std::min(n, size - i);
        link->replies.emplace_back(data + i, data + i + n);
        i += n;
    }
    Sink sink;
    TapMonitorService tm(&sink);
    tm.link = new TransportLink(std::move(device), std::make_unique<WholeFramer>());
    tm.link->Open("fuzz");
    tm.connected = 1;
    tm.privateIdSupported = 1;
    std::vector<unsigned char> buffer(1000);
    std::uint32_t word = 0;
    WordIOOperation ops[64] = {};
    void *tree = nullptr;
    int treeLength = 0;
    DcuMessage message;
    for (int round = 0; round < 4 && !link->replies.empty(); ++round) {
        tm.PeekBytes(0, buffer.data(), 1000, 0);
        tm.WordIO(64, ops);
        tm.SingleWordIO(0, 0, 0, 0, &word);
        tm.GetDeviceId(&word);
        tm.GetPrivateID(&word, &word, &word);
        tm.PollDcuMessage(&message);
        tm.ProfileGetTree(&tree, &treeLength);
        tm.MemSet(0, 0, 4, 0);
    }
    tm.connected = 0;
    return 0;
}
