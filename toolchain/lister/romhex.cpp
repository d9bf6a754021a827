// ROM hex images: text lines of an address and byte values whose last bytes end at the top of the
// address space with the bootstrap sequence, the boot block and a backward jump.
#include "support/base/numbers.h"
#include "toolchain/lister/decoder.h"
#include "toolchain/lister/lister.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kPiece = 255;               // a line is read in pieces of at most this many characters
constexpr std::uint64_t kTop = 0x80000000u;       // one past the last address of the image
constexpr std::uint32_t kFinalJump = 0x7FFFFFFEu; // the backward jump to the bootstrap "ldc"
constexpr std::size_t kBootBlock = 56;
constexpr std::size_t kAfterBootstrap = 60; // boot block, two further bytes and the final jump

// Reads a text a line at a time, each line in pieces of at most kPiece characters (a newline ends a
// piece and belongs to it), through block reads.
class PieceReader {
  public:
    explicit PieceReader(AioHandle *in) : in_(in), buffer_(1 << 16) {}
    // AIO_SUCCESS with the next piece, AIO_END, or AIO_FAILURE.
    int Next(std::string_view *piece) {
        for (;;) {
            std::size_t left = end_ - begin_;
            std::size_t look = left < kPiece ? left : kPiece;
            const char *start = buffer_.data() + begin_;
            if (const void *newline = std::memchr(start, '\n', look)) {
                std::size_t n = static_cast<const char *>(newline) - start + 1;
                return Take(piece, n);
            }
            if (left >= kPiece || (ended_ && left > 0))
                return Take(piece, look);
            if (ended_)
                return AIO_END;
            std::memmove(buffer_.data(), start, left);
            begin_ = 0;
            end_ = left;
            void *place = buffer_.data() + end_;
            std::size_t got = 0;
            int status = aioreadblock(in_, &place, 1, buffer_.size() - end_, &got, 0, 0);
            if (status == AIO_FAILURE)
                return AIO_FAILURE;
            end_ += got;
            ended_ = status == AIO_END;
        }
    }

  private:
    int Take(std::string_view *piece, std::size_t n) {
        *piece = std::string_view(buffer_.data() + begin_, n);
        begin_ += n;
        return AIO_SUCCESS;
    }
    AioHandle *in_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool ended_ = false;
};

// One line: its address and byte values.
struct HexLine {
    std::uint64_t address = 0;
    std::vector<unsigned char> bytes;
    bool Holds(std::uint64_t at) const { return at >= address && at < address + bytes.size(); }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A hexadecimal number after any blanks; false when there is no digit. Values beyond 32 bits stay
// above 0xFFFFFFFF.
bool ReadHex(std::string_view text, std::size_t *at, std::uint64_t *value) {
    while (*at < text.size() && IsBlank(text[*at]))
        ++*at;
    std::size_t first = *at;
    std::uint64_t number = 0;
    for (int digit; *at < text.size() && (digit = HexDigitValue(text[*at])) >= 0; ++*at)
        number = number > 0xFFFFFFFFu ? number : (number << 4) | static_cast<unsigned>(digit);
    *value = number;
    return *at > first;
}

// The address, then values each after one separator character, up to the end or a newline. A
// value that is no byte ends the values. A line without an address is taken at address 0.
HexLine ParseLine(std::string_view text) {
    HexLine line;
    std::size_t at = 0;
    if (!ReadHex(text, &at, &line.address))
        return line;
    while (at < text.size() && text[at] != '\n') {
        ++at;
        std::uint64_t value = 0;
        if (!ReadHex(text, &at, &value) || value > 0xFF)
            break;
        line.bytes.push_back(static_cast<unsigned char>(value));
    }
    return line;
}

std::uint32_t BigEndian(const unsigned char *p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t LittleEndian(const unsigned char *p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// An instruction line: address, bytes, and the mnemonic ending at column 50. False when the
// mnemonic and operand part is too long.
bool AppendInstructionLine(std::string *text, std::uint32_t address, const unsigned char *bytes, long n,
                           const DecodedInstruction &instruction) {
    char piece[64];
    std::snprintf(piece, sizeof piece, "%.8lx ", static_cast<unsigned long>(address));
    std::string head = piece;
    for (long i = 0; i < n; ++i) {
        std::snprintf(piece, sizeof piece, " %.2x", bytes[i]);
        head += piece;
    }
    std::string tail = " ";
    tail += instruction.mnemonic != nullptr ? instruction.mnemonic : "<NULL>";
    std::size_t width = tail.size() < 50 ? 50 - tail.size() : 0;
    if (head.size() > width) {
        head += '\n';
        head.append(width, ' ');
    } else {
        head.append(width - head.size(), ' ');
    }
    if (instruction.direct) {
        std::snprintf(piece, sizeof piece, " %ld", static_cast<long>(instruction.operand));
        tail += piece;
    }
    if (tail.size() > 256)
        return false;
    *text += head;
    *text += tail;
    *text += '\n';
    return true;
}

// A memory buffer handle over bytes, derived from the input handle (its hooks and reporter); the
// handle and the buffer are released when it goes, and a failed release is remembered.
class Memory {
  public:
    Memory(AioHandle *in, const std::vector<unsigned char> &bytes) {
        if (bufopen(&handle_, &buffer_, bytes.size(), 0, in, 1) != AIO_SUCCESS) {
            aioerror(in, AIO_ERROR, "Failed to open aio handle", 0, 0);
            handle_ = nullptr;
            return;
        }
        if (!bytes.empty())
            std::memcpy(buffer_->block, bytes.data(), bytes.size());
    }
    Memory(const Memory &) = delete;
    Memory &operator=(const Memory &) = delete;
    ~Memory() { Release(); }
    // False when the handle or the buffer could not be released.
    bool Release() {
        bool released = aioclose(handle_) == AIO_SUCCESS;
        released = bufdelete(buffer_) == AIO_SUCCESS && released;
        handle_ = nullptr;
        buffer_ = nullptr;
        return released;
    }
    AioHandle *handle() const { return handle_; }

  private:
    AioHandle *handle_ = nullptr;
    BufDescriptor *buffer_ = nullptr;
};

// Decodes the instruction at a position of a memory handle with a fresh decoder.
bool DecodeAt(AioHandle *memory, long position, int variant, DecodedInstruction *instruction) {
    return aioseek(memory, position, SEEK_SET) == AIO_SUCCESS &&
           decoderopen(memory, variant) == AIO_SUCCESS &&
           decodeinstruction(memory, instruction, 1) == AIO_SUCCESS;
}

class RomHexLister {
  public:
    RomHexLister(AioHandle *in, AioHandle *out, int kind, bool disassemble)
        : in_(in), out_(out), kind_(kind), collect_(out != nullptr && disassemble) {}

    int Run(RomHexResult *result) {
        int status = ReadLastLines();
        if (status != 1)
            return status;
        if ((status = CheckBootArea()) <= 0)
            return status;
        int found = status;
        if ((status = ReadBootstrap()) != 1)
            return status;
        if (result != nullptr)
            *result = result_;
        if (out_ != nullptr && !Print(found))
            return -1;
        return found;
    }

  private:
    // Step 1 and 2: the last four lines as one run of bytes.
    int ReadLastLines() {
        std::array<std::string, 4> last;
        std::size_t lines = 0;
        PieceReader reader(in_);
        std::string_view piece;
        int status;
        while ((status = reader.Next(&piece)) == AIO_SUCCESS)
            last[lines++ % 4].assign(piece);
        if (status == AIO_FAILURE)
            return -1;
        if (lines == 0)
            return 0;
        std::size_t first = lines < 4 ? 0 : lines;
        for (std::size_t i = 0; i < 4 && i < lines; ++i) {
            HexLine line = ParseLine(last[(first + i) % 4]);
            if (i > 0 && line.address != runstart_ + run_.size()) {
                maximum_ = static_cast<std::uint32_t>(runstart_ + run_.size() - 1);
                discontinuous_ = true;
                run_.clear();
            }
            if (run_.empty())
                runstart_ = line.address;
            run_.insert(run_.end(), line.bytes.begin(), line.bytes.end());
        }
        return run_.size() >= kBootBlock && runstart_ + run_.size() >= kTop - 1 && runstart_ <= kFinalJump
                   ? 1
                   : 0;
    }

    long Position(std::uint64_t address) const { return static_cast<long>(address - runstart_); }
    bool InRun(std::int64_t address) const {
        return address >= static_cast<std::int64_t>(runstart_) &&
               address < static_cast<std::int64_t>(runstart_ + run_.size());
    }

    // Collects an instruction line of the run's bytes.
    bool Collect(std::uint64_t address, const DecodedInstruction &instruction) {
        return !collect_ ||
               AppendInstructionLine(&lines_, static_cast<std::uint32_t>(address),
                                     run_.data() + Position(address), instruction.length, instruction);
    }

    // Steps 3 to 6: the final jump, the bootstrap "ldc" and the call. The kind, 0, or -1.
    int CheckBootArea() {
        Memory memory(in_, run_);
        AioHandle *m = memory.handle();
        if (m == nullptr)
            return -1;
        int status = CheckBootArea(m);
        return memory.Release() ? status : -1;
    }

    int CheckBootArea(AioHandle *m) {
        int variant = kind_ == 1 ? kVariantC1 : kVariantC2C4;
        DecodedInstruction jump, ldc, call;
        if (!DecodeAt(m, Position(kFinalJump), variant, &jump))
            return -1;
        if (jump.mnemonic == nullptr || std::strcmp(jump.mnemonic, "j") != 0 || jump.operand >= 0)
            return 0;
        std::int64_t target = static_cast<std::int64_t>(kFinalJump) + jump.length + jump.operand;
        if (!InRun(target))
            return 0;
        if (!DecodeAt(m, Position(static_cast<std::uint64_t>(target)), variant, &ldc))
            return -1;
        if (ldc.mnemonic == nullptr || std::strcmp(ldc.mnemonic, "ldc") != 0)
            return 0;
        entry_ = static_cast<std::uint32_t>(ldc.operand);
        if (!discontinuous_)
            maximum_ = static_cast<std::uint32_t>(target - 1);
        std::uint64_t follow = static_cast<std::uint64_t>(target) + ldc.length;
        if (decodeinstruction(m, &call, 1) != AIO_SUCCESS)
            return -1;
        int found = 0;
        auto named = [&call](const char *name) {
            return call.mnemonic != nullptr && std::strcmp(call.mnemonic, name) == 0;
        };
        if (kind_ == 0) {
            if (named("gcall")) {
                found = 2;
            } else {
                if (!DecodeAt(m, Position(follow), kVariantC1, &call))
                    return -1;
                found = named("jab") ? 1 : 0;
            }
        } else {
            found = named(kind_ == 1 ? "jab" : "gcall") ? kind_ : 0;
        }
        if (found == 0 || follow + call.length != runstart_ + run_.size() - kAfterBootstrap)
            return 0;
        bootaddress_ = static_cast<std::uint32_t>(follow + call.length);
        const unsigned char *block = run_.data() + Position(bootaddress_);
        std::memcpy(result_.bootblock, block, kBootBlock);
        result_.heapsize = BigEndian(block);
        result_.heapbase = BigEndian(block + 4);
        result_.stacksize = BigEndian(block + 8);
        result_.stackbase = BigEndian(block + 12);
        result_.staticsize = LittleEndian(block + 32);
        result_.staticbase = LittleEndian(block + 36);
        if (!Collect(kFinalJump, jump) || !Collect(static_cast<std::uint64_t>(target), ldc) ||
            !Collect(follow, call))
            return -1;
        return found;
    }

    // Step 7: the minimum address and the bootstrap code from the entry address on.
    int ReadBootstrap() {
        if (aioseek(in_, 0, SEEK_SET) != AIO_SUCCESS)
            return -1;
        PieceReader reader(in_);
        std::string_view piece;
        HexLine previous, line;
        bool first = true;
        int status;
        while ((status = reader.Next(&piece)) == AIO_SUCCESS) {
            line = ParseLine(piece);
            if (first)
                result_.minimum = static_cast<std::uint32_t>(line.address);
            if (line.address > entry_)
                break;
            previous = std::move(line);
            first = false;
        }
        if (status == AIO_FAILURE)
            return -1;
        if (status == AIO_END || first || !previous.Holds(entry_)) {
            aioerror(in_, AIO_ERROR, "Failed to find entry addr", 0, 0);
            return -1;
        }
        bootstrap_.assign(previous.bytes.begin() + static_cast<long>(entry_ - previous.address),
                          previous.bytes.end());
        bootstrap_.insert(bootstrap_.end(), line.bytes.begin(), line.bytes.end());
        for (int more = 0; more < 2; ++more) {
            if ((status = reader.Next(&piece)) != AIO_SUCCESS)
                return -1;
            if (more == 0) {
                line = ParseLine(piece);
                bootstrap_.insert(bootstrap_.end(), line.bytes.begin(), line.bytes.end());
            }
        }
        result_.codesize = static_cast<std::int64_t>(maximum_) - result_.minimum + 1;
        return 1;
    }

    // Steps 9 and 10.
    bool Print(int kind) {
        const RomHexResult &r = result_;
        char name[17] = {};
        std::memcpy(name, r.bootblock + 40, 16);
        bool printed =
            aioprintf(out_, nullptr, "mirex generated ROM hex file for %s\n\n",
                      kind == 1 ? "QP44C1" : "QP44C4") == AIO_SUCCESS &&
            aioprintf(out_, nullptr, "Boot block starts at address 0x%.8lx\n",
                      static_cast<unsigned long>(bootaddress_)) == AIO_SUCCESS &&
            aioprintf(out_, nullptr,
                      "Boot block contents:\n\tHeap Size:     %ld\n\tHeap Base:     0x%.8lx\n"
                      "\tStack Size:    %ld\n\tStack Base:    0x%.8lx\n\tStatic Size:   %ld\n"
                      "\tStatic Base:   0x%.8lx\n\tlku filename:  \"%s\"",
                      static_cast<long>(static_cast<std::int32_t>(r.heapsize)),
                      static_cast<unsigned long>(r.heapbase),
                      static_cast<long>(static_cast<std::int32_t>(r.stacksize)),
                      static_cast<unsigned long>(r.stackbase),
                      static_cast<long>(static_cast<std::int32_t>(r.staticsize)),
                      static_cast<unsigned long>(r.staticbase), name) == AIO_SUCCESS &&
            aioprintf(out_, nullptr,
                      "\nMinimum address: 0x%.8lx\nMaximum address (excluding boot block): 0x%.8lx\n"
                      "Code size (max-min+1): %lld\nTotal ROM size (MOTPOS_INT-min+1): %lld\n",
                      static_cast<unsigned long>(r.minimum), static_cast<unsigned long>(maximum_),
                      static_cast<long long>(r.codesize),
                      static_cast<long long>(static_cast<std::int64_t>(kTop) - r.minimum)) == AIO_SUCCESS;
        if (!printed || !collect_)
            return printed;
        return Disassemble(kind);
    }

    bool Disassemble(int kind) {
        const char *callname = kind == 1 ? "fcall" : "call";
        bool called = false;
        {
            Memory memory(in_, bootstrap_);
            AioHandle *m = memory.handle();
            if (m == nullptr || decoderopen(m, kind == 1 ? kVariantC1 : kVariantC2C4) != AIO_SUCCESS)
                return false;
            std::uint32_t address = entry_;
            long position = 0;
            DecodedInstruction instruction;
            int status;
            while (!called && (status = decodeinstruction(m, &instruction, 0)) == AIO_SUCCESS) {
                long n = std::min<long>(instruction.length, static_cast<long>(bootstrap_.size()) - position);
                if (!AppendInstructionLine(&lines_, address, bootstrap_.data() + position, n, instruction))
                    return false;
                position += n;
                address += static_cast<std::uint32_t>(n);
                called = instruction.mnemonic != nullptr && std::strcmp(instruction.mnemonic, callname) == 0;
            }
            if (!called && status != AIO_END)
                return false;
            if (!memory.Release())
                return false;
        }
        char what[128];
        if (called)
            std::snprintf(what, sizeof what, "until first %s instruction", callname);
        else
            std::snprintf(what, sizeof what, "for %d bytes (in which there is no %s instruction)",
                          static_cast<int>(bootstrap_.size()), callname);
        return aioprintf(out_, nullptr, "\nBootstrap entry address: 0x%.8lx\n",
                         static_cast<unsigned long>(entry_)) == AIO_SUCCESS &&
               aioprintf(out_, nullptr, "Disassemble %s after bootstrap entry:\n", what) == AIO_SUCCESS &&
               aioprintf(out_, nullptr, "Address   Value                             Instruction\n\n") ==
                   AIO_SUCCESS &&
               aiowriteblock(out_, lines_.data(), 1, lines_.size(), nullptr) == AIO_SUCCESS;
    }

    AioHandle *in_;
    AioHandle *out_;
    int kind_;
    bool collect_;
    std::uint64_t runstart_ = 0;
    std::vector<unsigned char> run_;
    bool discontinuous_ = false;
    std::uint32_t maximum_ = 0;
    std::uint32_t entry_ = 0;
    std::uint32_t bootaddress_ = 0;
    std::vector<unsigned char> bootstrap_;
    RomHexResult result_{};
    std::string lines_;
};

} // namespace

int listromhex(AioHandle *in, AioHandle *out, int kind, int disassemble, RomHexResult *result) {
    if (in == nullptr || kind < 0 || kind > 2)
        return -1;
    RomHexLister lister(in, out, kind, disassemble != 0);
    return lister.Run(result);
}
