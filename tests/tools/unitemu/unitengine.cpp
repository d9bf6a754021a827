/*
 * Turns one request message at a time into the list of messages to send back. Handle logs the
 * request, takes at most one matching fault, lets Answer decode the body and change the state, and
 * then shapes the output according to that fault. Target memory, server memory, the held
 * debug-unit messages and the last error text persist between requests, so a failed request can be
 * followed by request 36 for its reason. A target, when set, hears of host writes after the bytes
 * are in place. The code takes no lock itself; UnitTcpServer calls it with its mutex held.
 */
#include "tests/tools/unitemu/unitengine.h"

#include "support/base/byteorder.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads the fields of a request in order; a field past the end reads as 0.
class FieldReader {
  public:
    FieldReader(const unsigned char *data, std::size_t length) : data_(data), length_(length) {}
    std::uint32_t Word() {
        // A word cut short uses up what is left: with 3 bytes remaining it reads as 0 and the
        // position moves to the end, so later fields read as 0 too.
        if (pos_ + 4 > length_) {
            pos_ = length_;
            return 0;
        }
        std::uint32_t v = GetU32LE(data_ + pos_);
        pos_ += 4;
        return v;
    }
    std::uint8_t Byte() { return pos_ < length_ ? data_[pos_++] : 0; }
    // Gives the unread bytes without advancing; the pointer leads into the request itself and
    // lives no longer than it.
    const unsigned char *Rest(std::size_t *n) {
        *n = length_ - pos_;
        return data_ + pos_;
    }
    std::string String() {
        std::string s;
        while (pos_ < length_ && data_[pos_])
            s += static_cast<char>(data_[pos_++]);
        // Steps over the terminator so that the next field starts after it; a string that runs to
        // the end of the message has none to skip.
        if (pos_ < length_)
            ++pos_;
        return s;
    }

  private:
    const unsigned char *data_;
    std::size_t length_;
    std::size_t pos_ = 0;
};

void PutWord(Bytes *out, std::uint32_t v) {
    unsigned char w[4];
    PutU32LE(w, v);
    out->insert(out->end(), w, w + 4);
}

} // namespace

std::uint32_t UnitLogEntry::WordAt(std::size_t offset) const {
    return offset + 4 <= bytes.size() ? GetU32LE(bytes.data() + offset) : 0;
}

UnitEngine::UnitEngine() = default;

// Address 0x1234 is byte 0x234 of page 1. A page never written reads as 0 and is not created by
// the read.
std::uint8_t UnitEngine::ReadByte(std::uint32_t address) const {
    auto page = pages_.find(address / kPageSize);
    return page == pages_.end() ? 0 : page->second[address % kPageSize];
}

void UnitEngine::WriteByte(std::uint32_t address, std::uint8_t value) {
    auto &page = pages_[address / kPageSize];
    if (!page)
        page = std::make_unique<unsigned char[]>(kPageSize); // zeroed
    page[address % kPageSize] = value;
}

// Goes from the highest byte down, so bytes 78 56 34 12 give 0x12345678. Each byte finds its own
// page, which lets a word be unaligned or cross a page boundary.
std::uint32_t UnitEngine::ReadWord(std::uint32_t address) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | ReadByte(address + static_cast<std::uint32_t>(i));
    return v;
}

void UnitEngine::WriteWord(std::uint32_t address, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i)
        WriteByte(address + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

void UnitEngine::QueueDcuMessage(Bytes message) { dcuQueue_.push_back(std::move(message)); }

std::vector<Bytes> UnitEngine::TakeUnsolicited() {
    std::vector<Bytes> out;
    // On a polled link the queue must stay untouched, since request 35 hands its messages out;
    // before a connection they wait for the host.
    if (polled || !connected)
        return out;
    while (!dcuQueue_.empty()) {
        Bytes m{0x28};
        PutWord(&m, static_cast<std::uint32_t>(dcuQueue_.front().size()));
        m.insert(m.end(), dcuQueue_.front().begin(), dcuQueue_.front().end());
        out.push_back(std::move(m));
        dcuQueue_.pop_front();
    }
    return out;
}

// Clears the bits in w1, then sets those in w2: an old word 0xFF with w1 0x0F and w2 0x05 becomes
// 0xF5. With both 0 the word is merely read back, and the target is not told of a write. The reply
// carries the word as computed here, even if the target changes memory in response.
void UnitEngine::ApplyWordOperation(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, int flag,
                                    Bytes *reply) {
    std::uint32_t word = (ReadWord(w0) & ~w1) | w2;
    WriteWord(w0, word);
    if (target && (w1 | w2) != 0)
        target->HostWrote(w0, 4, flag);
    if (reply)
        PutWord(reply, word);
}

std::vector<UnitOutput> UnitEngine::Handle(const unsigned char *message, std::size_t length) {
    std::vector<UnitOutput> out;
    if (length == 0)
        return out;
    int opcode = message[0];
    log.push_back(UnitLogEntry{opcode, Bytes(message, message + length)});

    std::optional<UnitFault> fault;
    // The earliest fault that fits is used up and the others keep their order. With Delay for 5
    // queued before Drop for -1, a request 6 takes the Drop and the Delay stays for the next
    // request 5.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->opcode == -1 || it->opcode == opcode) {
            fault = std::move(*it);
            faults_.erase(it);
            break;
        }
    }
    // Nothing in the engine clears this again. Later requests are still logged and carried out;
    // only their answers are held back.
    if (fault && fault->kind == FaultKind::kSilence)
        silent_ = true;
    bool negative = fault && fault->kind == FaultKind::kNegative;
    if (negative)
        errorText_ = fault->text;

    // Runs before the checks for silence and dropping, so a request that gets no answer has still
    // taken effect.
    Bytes reply = Answer(opcode, message + 1, length - 1, negative);
    if (silent_ || opcode == 2 || (fault && fault->kind == FaultKind::kDrop))
        return out;
    int delay = fault && fault->kind == FaultKind::kDelay ? fault->milliseconds : 0;
    if (fault && fault->kind == FaultKind::kDcuFirst) {
        Bytes m{0x28};
        PutWord(&m, static_cast<std::uint32_t>(fault->dcuMessage.size()));
        m.insert(m.end(), fault->dcuMessage.begin(), fault->dcuMessage.end());
        out.push_back(UnitOutput{std::move(m), 0});
    }
    if (fault && fault->kind == FaultKind::kWrongOpcode) {
        Bytes wrong = reply;
        // Opcode 5 is answered as 0x86 instead of 0x85; the mask keeps the sum within 7 bits, so
        // 127 wraps to 0.
        wrong[0] = static_cast<unsigned char>(((opcode + 1) & 0x7F) | 0x80);
        out.push_back(UnitOutput{std::move(wrong), delay});
        delay = 0;
    }
    out.push_back(UnitOutput{reply, delay});
    if (fault && fault->kind == FaultKind::kDuplicate)
        out.push_back(UnitOutput{reply, 0});
    return out;
}

// Every reply starts with the opcode with its top bit set; what follows depends on the case. A
// negative fault shows only in the cases that use ok() or test the flag themselves.
Bytes UnitEngine::Answer(int opcode, const unsigned char *body, std::size_t length, bool negative) {
    FieldReader in(body, length);
    Bytes reply{static_cast<unsigned char>(opcode | 0x80)};
    auto ok = [&reply, negative] { reply.push_back(negative ? 0 : 1); };
    switch (opcode) {
    case 1: {
        polled = in.Word() != 0;
        // These two fields are read past and have no effect here.
        in.Word();
        in.String();
        connected = connectAnswer;
        if (connected && target)
            target->Connected();
        reply.push_back(connectAnswer ? 1 : 0);
        break;
    }
    case 2:
        connected = false;
        if (target)
            target->Disconnected();
        break;
    case 4: {
        std::uint32_t a = in.Word();
        std::uint32_t b = in.Word();
        // Without a board the answer still depends on both operands: 5 and 3 give 6.
        PutWord(&reply, target ? target->JtagControl(a, b) : a ^ b);
        break;
    }
    case 5: {
        std::uint32_t address = in.Word();
        std::uint32_t n = in.Word();
        in.Byte();
        // At the limit of 4094 bytes the reply, with its opcode and status, is exactly 4096 long.
        // A negative fault keeps its own error text.
        if (negative || n > 4096 - 2) {
            reply.push_back(0);
            if (!negative)
                errorText_ = "PeekBytes length too large";
            break;
        }
        reply.push_back(1);
        for (std::uint32_t i = 0; i < n; ++i)
            reply.push_back(ReadByte(address + i));
        break;
    }
    case 6: {
        std::uint32_t address = in.Word();
        std::uint32_t n = in.Word();
        int flag = in.Byte();
        std::size_t left;
        const unsigned char *data = in.Rest(&left);
        // A count larger than the data present is cut to it: 100 claimed with 8 bytes sent writes
        // 8, and the target is told 8.
        n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(left));
        for (std::uint32_t i = 0; i < n; ++i)
            WriteByte(address + i, data[i]);
        if (target && n > 0)
            target->HostWrote(address, n, flag);
        ok();
        break;
    }
    // Both run the same 13-byte operations in order; 7 also returns the resulting words. They
    // gather in a separate buffer because the status byte goes ahead of them.
    case 7:
    case 8: {
        std::uint32_t count = in.Word();
        Bytes results;
        for (std::uint32_t i = 0; i < count && !negative; ++i) {
            std::uint32_t w0 = in.Word();
            std::uint32_t w1 = in.Word();
            std::uint32_t w2 = in.Word();
            int flag = in.Byte();
            ApplyWordOperation(w0, w1, w2, flag, &results);
        }
        ok();
        if (opcode == 7 && !negative)
            reply.insert(reply.end(), results.begin(), results.end());
        break;
    }
    case 17: {
        std::uint32_t address = in.Word();
        std::uint8_t value = in.Byte();
        std::uint32_t count = in.Word();
        if (!negative)
            for (std::uint32_t i = 0; i < count; ++i)
                WriteByte(address + i, value);
        if (target && !negative && count > 0)
            target->HostWrote(address, count, 0);
        ok();
        break;
    }
    case 18: {
        std::uint32_t address = in.Word();
        std::uint32_t n = std::min<std::uint32_t>(in.Word(), 4000);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t a = address + i;
            unsigned char byte = 0;
            // upper_bound finds the first block starting above the address, so the one before it
            // is the only candidate. For a 16-byte block at 0x40000000, address 0x40000010 has
            // offset 16, which is outside, and reads as 0.
            auto block = serverMemory_.upper_bound(a);
            if (block != serverMemory_.begin()) {
                --block;
                if (a - block->first < block->second.size())
                    byte = block->second[a - block->first];
            }
            reply.push_back(byte);
        }
        break;
    }
    case 19: {
        std::uint32_t address = in.Word();
        std::uint32_t n = in.Word();
        std::size_t left;
        const unsigned char *data = in.Rest(&left);
        bool stored = false;
        auto block = serverMemory_.upper_bound(address);
        if (!negative && block != serverMemory_.begin()) {
            --block;
            std::uint32_t offset = address - block->first;
            // All or nothing: at offset 12 of a 16-byte block, 8 bytes exceed the 4 left and none
            // is stored. Comparing with the space left avoids a sum that could overflow.
            if (n <= left && offset <= block->second.size() && n <= block->second.size() - offset) {
                std::memcpy(block->second.data() + offset, data, n);
                stored = true;
            }
        }
        if (!stored && !negative)
            errorText_ = "server memory out of range";
        reply.push_back(stored ? 1 : 0);
        break;
    }
    case 20: {
        std::uint32_t size = in.Word();
        std::uint32_t address = 0;
        // A larger request gets address 0 and allocates nothing.
        if (size <= 16u * 1024 * 1024) {
            address = nextServerAddress_;
            serverMemory_[address] = Bytes(size, 0);
            // Rounds up to whole 4 KiB pages and then leaves one page unused, so running off a
            // block does not land in the next. After 0x1001 bytes at 0x40000000 the next block
            // starts at 0x40003000.
            nextServerAddress_ += (size + 0xFFF) & ~0xFFFu;
            nextServerAddress_ += 0x1000;
        }
        PutWord(&reply, address);
        break;
    }
    case 21:
        // Only the exact start address releases a block; another address removes nothing and is
        // still acknowledged.
        serverMemory_.erase(in.Word());
        ok();
        break;
    case 22: {
        std::uint32_t address = in.Word();
        std::uint32_t n = in.Word();
        auto block = serverMemory_.find(address);
        // Keeps a copy, so the host may release the block afterwards. An address that starts no
        // block leaves the tree empty.
        profileTree_ = block == serverMemory_.end()
                           ? Bytes()
                           : Bytes(block->second.begin(),
                                   block->second.begin() + std::min<std::size_t>(n, block->second.size()));
        ok();
        break;
    }
    case 23: {
        if (negative) {
            reply.push_back(0);
            break;
        }
        // Each call places the tree in a fresh block, which stays until the host releases it with
        // request 21.
        std::uint32_t address = nextServerAddress_;
        serverMemory_[address] = profileTree_;
        nextServerAddress_ += ((static_cast<std::uint32_t>(profileTree_.size()) + 0xFFF) & ~0xFFFu) + 0x1000;
        reply.push_back(1);
        PutWord(&reply, address);
        PutWord(&reply, static_cast<std::uint32_t>(profileTree_.size()));
        break;
    }
    case 26: {
        std::uint32_t kind = in.Word();
        std::uint32_t generation = in.Word();
        std::uint32_t base = in.Word();
        if (target)
            target->CoreRequested(kind, generation, base);
        ok();
        break;
    }
    case 32:
        if (target)
            target->ResetRequested();
        ok();
        break;
    case 24:
    case 25:
    case 31:
    case 34:
        ok();
        break;
    case 27:
    case 29: {
        std::uint32_t address = in.Word();
        std::uint32_t count = in.Word();
        std::uint32_t patternLength = in.Word();
        in.Byte();
        std::size_t left;
        const unsigned char *pattern = in.Rest(&left);
        patternLength = std::min<std::uint32_t>(patternLength, static_cast<std::uint32_t>(left));
        if (opcode == 27) {
            // The pattern repeats over the range: AB over 5 bytes gives ABABA. An empty pattern
            // fills with zeros.
            for (std::uint32_t i = 0; i < count; ++i)
                WriteByte(address + i, patternLength ? pattern[i % patternLength] : 0);
            if (target && count > 0)
                target->HostWrote(address, count, 0);
            ok();
        } else {
            std::uint32_t found = 0;
            // A match must lie wholly inside the range: for 8 bytes and a pattern of 3, starts 0
            // to 5 are tried. The first match ends the search.
            for (std::uint32_t i = 0; patternLength && i + patternLength <= count && !found; ++i) {
                std::uint32_t j = 0;
                while (j < patternLength && ReadByte(address + i + j) == pattern[j])
                    ++j;
                if (j == patternLength)
                    found = address + i;
            }
            PutWord(&reply, found);
        }
        break;
    }
    case 30: {
        std::uint32_t a = in.Word();
        std::uint32_t b = in.Word();
        std::uint32_t n = in.Word();
        std::uint32_t differ = 0;
        for (std::uint32_t i = 0; i < n && !differ; ++i)
            differ = ReadByte(a + i) != ReadByte(b + i);
        PutWord(&reply, differ);
        break;
    }
    case 33:
        ok();
        PutWord(&reply, deviceId);
        break;
    case 35: {
        if (dcuQueue_.empty()) {
            PutWord(&reply, 0);
            break;
        }
        // The count includes the message delivered here: with two held and a first one of 5 bytes,
        // the reply carries 2, 5 and the 5 bytes. Each request removes one message, and an empty
        // queue gives a single zero word.
        PutWord(&reply, static_cast<std::uint32_t>(dcuQueue_.size()));
        PutWord(&reply, static_cast<std::uint32_t>(dcuQueue_.front().size()));
        reply.insert(reply.end(), dcuQueue_.front().begin(), dcuQueue_.front().end());
        dcuQueue_.pop_front();
        break;
    }
    case 36:
        // Reading the text does not reset it; it stays until another failure replaces it.
        reply.insert(reply.end(), errorText_.begin(), errorText_.end());
        reply.push_back(0);
        break;
    case 38:
        reply.push_back(0);
        for (std::uint32_t id : privateIds)
            PutWord(&reply, id);
        break;
    default:
        errorText_ = "unknown request";
        reply.push_back(0);
        break;
    }
    return reply;
}
