// Loading the boot (ROM) file: a hex text file or a bootable binary image.
#include "simulator/bootfile.h"
#include "simulator/simulator.h"
#include "support/base/userfile.h"
#include "support/base/numbers.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kPfix = 0x20, kNfix = 0x60, kJump = 0x00;

// The bytes of instruction `function` with operand `e`, with the fewest prefixes.
void Encode(std::vector<unsigned char> &out, int function, std::int32_t e) {
    if (e >= 0 && e < 16) {
        out.push_back(static_cast<unsigned char>(function | e));
    } else if (e >= 16) {
        Encode(out, kPfix, e >> 4);
        out.push_back(static_cast<unsigned char>(function | (e & 15)));
    } else {
        Encode(out, kNfix, (~e) >> 4);
        out.push_back(static_cast<unsigned char>(function | (e & 15)));
    }
}

// The whole file; false when it cannot be read.
bool ReadAll(std::FILE *f, std::string &text) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return !std::ferror(f);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A word shown in a message: cut to a readable length, control characters as '?'.
std::string Shown(std::string_view word) {
    std::string shown(word.substr(0, 32));
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return word.size() > 32 ? shown + "..." : shown;
}
} // namespace

bool ParseHexBootText(std::string_view text, HexBootImage &image, HexBootError &error) {
    image = HexBootImage();
    int lineNumber = 0;
    auto refuse = [&](std::string reason) {
        error.line = lineNumber;
        error.reason = std::move(reason);
        return false;
    };
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        HexBootLine record;
        record.first = image.bytes.size();
        record.line = lineNumber;
        bool haveAddress = false;
        std::size_t at = 0;
        while (at < line.size()) {
            if (IsBlank(line[at])) {
                ++at;
                continue;
            }
            std::size_t wordEnd = at;
            while (wordEnd < line.size() && !IsBlank(line[wordEnd]))
                ++wordEnd;
            std::string_view word = line.substr(at, wordEnd - at);
            at = wordEnd;
            std::uint64_t value = 0;
            for (char c : word) {
                int digit = HexDigitValue(c);
                if (digit < 0)
                    return refuse("'" + Shown(word) + "' is not a hexadecimal number");
                value = value << 4 | static_cast<unsigned>(digit);
                if (value > 0xFFFFFFFFu)
                    return refuse(haveAddress ? "byte value " + Shown(word) + " is above ff"
                                              : "address " + Shown(word) + " has more than 32 bits");
            }
            if (!haveAddress) {
                record.address = static_cast<std::uint32_t>(value);
                haveAddress = true;
                continue;
            }
            if (value > 0xFF)
                return refuse("byte value " + Shown(word) + " is above ff");
            // Addresses count as signed 32-bit numbers: only the step from 0x7fffffff to
            // 0x80000000 leaves the image's range.
            if (static_cast<std::int64_t>(static_cast<std::int32_t>(record.address)) +
                    static_cast<std::int64_t>(record.count) > INT32_MAX)
                return refuse("bytes run past 7fffffff");
            image.bytes.push_back(static_cast<unsigned char>(value));
            ++record.count;
        }
        if (record.count > 0)
            image.lines.push_back(record);
    }
    return true;
}

void Simulator::LoadBootFile() {
    if (bootFileName.empty()) {
        if (memoryConfig.bootFileGiven)
            SimFatal("boot filename not provided\n");
        return;
    }
    std::string why;
    // Closed on every way out, a fatal error in the middle of the file included.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(OpenUserFile(bootFileName, why), std::fclose);
    std::FILE *f = file.get();
    if (!f) {
        SimFatal("Cannot open boot file '%s': %s\n", bootFileName.c_str(), why.c_str());
        return;
    }
    std::size_t n = bootFileName.size();
    bool hex = n >= 4 && bootFileName[n - 4] == '.' && (bootFileName[n - 3] == 'h' || bootFileName[n - 3] == 'H');
    if (hex)
        HexLoader(f);
    else
        BinaryLoader(f);
}

void Simulator::HexLoader(std::FILE *f) {
    // The whole file is checked before anything is loaded.
    std::string text;
    if (!ReadAll(f, text)) {
        UserFileFailed("reading boot file, exiting .. %s: %s\n", bootFileName, errno);
        return;
    }
    HexBootImage image;
    HexBootError error;
    if (!ParseHexBootText(text, image, error)) {
        SimFatal("boot file '%s' line %d: %s\n", bootFileName.c_str(), error.line, error.reason.c_str());
        return;
    }
    if (image.lines.empty())
        return;
    auto lastByte = [](const HexBootLine &line) {
        return line.address + static_cast<std::uint32_t>(line.count) - 1;
    };
    auto placed = [&](const HexBootLine &line) {
        const SimSegment *segment = segments.FindSegment(line.address);
        return segment && segment == segments.FindSegment(lastByte(line));
    };
    auto refuse = [&](const HexBootLine &line) {
        SimFatal("boot file '%s' line %d: bytes at %08x to %08x lie outside the memory map\n", bootFileName.c_str(),
                 line.line, static_cast<unsigned>(line.address), static_cast<unsigned>(lastByte(line)));
    };
    // Lines inside a segment of the map are loaded there; the others make the ROM segment, which
    // lies in the positive address range below the ROM top. The extent is taken as signed
    // addresses; the highest address starts below every address, so that an image in on-chip
    // memory alone gets its true size.
    bool outside = false;
    for (const HexBootLine &line : image.lines) {
        if (placed(line))
            continue;
        if (static_cast<std::int32_t>(line.address) < 0) {
            refuse(line);
            return;
        }
        outside = true;
    }
    std::int64_t lowest = static_cast<std::int32_t>(memoryConfig.romTop);
    std::int64_t highest = INT32_MIN;
    for (const HexBootLine &line : image.lines) {
        if (outside && placed(line))
            continue;
        std::int64_t address = static_cast<std::int32_t>(line.address);
        lowest = std::min(lowest, address);
        highest = std::max(highest, address + static_cast<std::int64_t>(line.count) - 1);
    }
    memoryConfig.romBase = static_cast<std::uint32_t>(lowest);
    memoryConfig.romSize = static_cast<std::uint32_t>(highest - lowest + 1);
    MakeRomSegmentReady(true);
    // A ROM segment of the configuration may not hold every line.
    for (const HexBootLine &line : image.lines) {
        if (!placed(line)) {
            refuse(line);
            return;
        }
    }
    for (const HexBootLine &line : image.lines)
        for (std::size_t i = 0; i < line.count; ++i)
            PokeByte(line.address + static_cast<std::uint32_t>(i), image.bytes[line.first + i]);
}

void Simulator::BinaryLoader(std::FILE *f) {
    long fileSize = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        fileSize = std::ftell(f);
    if (fileSize < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fprintf(errorStream, "Error (rsim): %s\n", std::strerror(errno));
        SimFatal("Unable to seek into boot file\n");
        return;
    }
    if (static_cast<unsigned long>(fileSize) > kUserFileLimit) {
        UserFileFailed("reading boot file, exiting .. %s: %s\n", bootFileName, EFBIG);
        return;
    }
    int first = std::fgetc(f);
    long skip = first == EOF ? 0 : first;
    long count = fileSize - (skip + 1);
    // The image and the two boot jumps must fit in the positive address range below the ROM top;
    // a larger file is refused before anything is read, not cut to 32 bits.
    const long room = 0x80000000L - memoryConfig.romTopJump - memoryConfig.romBounceJump;
    if (first == EOF || count < 0 || count > room || std::fseek(f, skip + 1, SEEK_SET) != 0) {
        SimFatal("reading boot file, exiting .. \n");
        return;
    }
    std::vector<unsigned char> image(static_cast<std::size_t>(count));
    if (count > 0 && std::fread(image.data(), 1, image.size(), f) != image.size()) {
        if (std::ferror(f))
            UserFileFailed("reading boot file, exiting .. %s: %s\n", bootFileName, errno);
        else
            SimFatal("reading boot file, exiting .. \n");
        return;
    }
    MemoryConfig &m = memoryConfig;
    const std::uint32_t topJump = static_cast<std::uint32_t>(m.romTopJump);
    const std::uint32_t bounce = static_cast<std::uint32_t>(m.romBounceJump);
    const std::uint32_t n = static_cast<std::uint32_t>(count);
    m.romBase = (m.romTop - topJump - bounce - n + 1) & ~3u;
    m.romSize = (bounce + topJump + n + 3) & ~3u;
    MakeRomSegmentReady(true);
    for (std::uint32_t i = 0; i < n; ++i)
        PokeByte(m.romBase + bounce + i, image[i]);

    // The two bytes that end at the ROM top: nfix, j back to 0x80000000 - top jump.
    PokeByte(m.romTop, (0u - topJump) & 15);
    PokeByte(m.romTop - 1, 0x60 | (((topJump - 1) >> 4) & 15));
    // From there to the ROM base, and from the ROM base over the bounce area to the loaded code.
    std::uint32_t landing = 0x80000000u - topJump;
    WritePrefixedJump(landing, m.romBase, 0x7FFFFFF8u - landing);
    WriteJumpInstruction(m.romBase, static_cast<std::int32_t>(bounce) - 4);
    PokeWord(0x7FFFFFF8u, 0x7FFFFFA8u);
}

void Simulator::WriteJumpInstruction(std::uint32_t address, std::int32_t displacement) {
    auto d = static_cast<std::uint32_t>(displacement);
    std::uint32_t high = displacement < 0 ? 0x60 | ((~d >> 12) & 15) : 0x20 | ((d >> 12) & 15);
    PokeByte(address, high);
    PokeByte(address + 1, 0x20 | ((d >> 8) & 15));
    PokeByte(address + 2, 0x20 | ((d >> 4) & 15));
    PokeByte(address + 3, kJump | (d & 15));
}

// A jump to `target` made of the fewest prefix bytes (padded with "pfix 0" where the length of the
// chain and its displacement disagree), relative to the end of the chain; `room` bytes are free.
void Simulator::WritePrefixedJump(std::uint32_t address, std::uint32_t target, std::uint32_t room) {
    for (std::uint32_t length = 1; length <= room && length <= 16; ++length) {
        auto displacement = static_cast<std::int32_t>(target - (address + length));
        std::vector<unsigned char> bytes;
        Encode(bytes, kJump, displacement);
        if (bytes.size() > length)
            continue;
        bytes.insert(bytes.begin(), length - bytes.size(), static_cast<unsigned char>(kPfix));
        for (std::uint32_t i = 0; i < length; ++i)
            PokeByte(address + i, bytes[i]);
        return;
    }
}
