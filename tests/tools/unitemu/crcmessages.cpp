/*
 * Takes CRC-framed messages from a byte buffer, passes them to the unit engine and frames the
 * answers into another buffer. BufferLink takes the place of a device so that CrcFramer can read
 * and write plain byte vectors. AnswerCrcMessages finds the frames of one message, decodes them,
 * and loops until no whole message is left.
 */
#include "tests/tools/unitemu/crcmessages.h"

#include "targetmodules/monitor/framers.h"

#include <algorithm>

namespace {

// A device link over byte buffers: reads take from in, writes go to out.
class BufferLink : public DeviceLink {
  public:
    int Open(const char *) override { return 1; }
    int Close() override { return 1; }
    // Gives fewer bytes than asked at the end of in and 0 once it is used up; it does not wait.
    int Read(void *buffer, int size, int, int) override {
        int n = std::min<int>(size, static_cast<int>(in.size() - at));
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<unsigned char *>(buffer));
        at += static_cast<std::size_t>(n);
        return n;
    }
    int Write(const void *buffer, int size, int, int) override {
        const auto *p = static_cast<const unsigned char *>(buffer);
        out->insert(out->end(), p, p + size);
        return size;
    }
    int Control(int, int) override { return 0; }
    Bytes in;
    std::size_t at = 0;
    Bytes *out = nullptr;
};

void Frame(BufferLink &link, const std::vector<Bytes> &messages) {
    CrcFramer framer;
    framer.Open();
    for (const Bytes &m : messages)
        framer.Write(link, m.data(), static_cast<int>(m.size()), 0, kReadPlain);
}

} // namespace

Bytes CrcFrames(const std::vector<Bytes> &messages) {
    Bytes out;
    BufferLink link;
    link.out = &out;
    Frame(link, messages);
    return out;
}

void AnswerCrcMessages(Bytes &input, UnitEngine &engine, Bytes *out, bool announce) {
    constexpr std::size_t kFrame = CrcFramer::kFrameSize;
    for (;;) {
        std::size_t frames = 0;
        bool whole = false;
        // With two and a half frames in input and the second marked last, frames ends at 2 and the
        // half frame stays for a later call.
        while (!whole && (frames + 1) * kFrame <= input.size()) {
            // Bit 31 of the big-endian word behind the payload marks the last frame.
            whole = (input[frames * kFrame + CrcFramer::kPayloadSize] & 0x80) != 0;
            ++frames;
        }
        // What is left of input stays untouched, so the caller can append the rest and call again.
        if (!whole)
            return;
        BufferLink link;
        link.out = out;
        link.in.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(frames * kFrame));
        // Removed before decoding, so a message the framer rejects is gone and the continue below
        // cannot meet it again.
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(frames * kFrame));
        CrcFramer framer;
        framer.Open();
        Bytes message(64 * 1024);
        int n = framer.Read(link, message.data(), static_cast<int>(message.size()), 0, kReadPlain);
        if (n <= 0)
            continue;
        std::vector<Bytes> answers;
        for (UnitOutput &o : engine.Handle(message.data(), static_cast<std::size_t>(n)))
            answers.push_back(std::move(o.bytes));
        // Taken after Handle, so these follow the answers; a call that finds no readable message
        // sends none.
        if (announce)
            for (Bytes &m : engine.TakeUnsolicited())
                answers.push_back(std::move(m));
        Frame(link, answers);
    }
}
