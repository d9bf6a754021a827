// Loading the boot (ROM) file: a hex text file or a bootable binary image.
#include "simulator/simulator.h"

#include <cerrno>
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

bool ReadLine(std::FILE *f, std::string &line) {
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            return true;
        line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

// The hexadecimal words of a line: the address, then the byte values.
std::vector<std::uint32_t> HexWords(const std::string &line) {
    std::vector<std::uint32_t> words;
    const char *p = line.c_str();
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r')
            ++p;
        if (!*p)
            break;
        char *end = nullptr;
        unsigned long v = std::strtoul(p, &end, 16);
        if (end == p)
            break;
        words.push_back(static_cast<std::uint32_t>(v));
        p = end;
    }
    return words;
}
} // namespace

void Simulator::LoadBootFile() {
    if (bootFileName.empty()) {
        if (memoryConfig.bootFileGiven)
            SimFatal("boot filename not provided\n");
        return;
    }
    std::FILE *f = std::fopen(bootFileName.c_str(), "rb");
    if (!f) {
        SimFatal("Cannot open boot file '%s'\n", bootFileName.c_str());
        return;
    }
    std::size_t n = bootFileName.size();
    bool hex = n >= 4 && bootFileName[n - 4] == '.' && (bootFileName[n - 3] == 'h' || bootFileName[n - 3] == 'H');
    if (hex)
        HexLoader(f);
    else
        BinaryLoader(f);
    std::fclose(f);
}

void Simulator::HexLoader(std::FILE *f) {
    // First pass: the extent of the image. The highest address starts below every address, so that
    // an image in on-chip memory gets its true size.
    std::int64_t lowest = static_cast<std::int32_t>(memoryConfig.romTop);
    std::int64_t highest = INT32_MIN;
    bool any = false;
    std::string line;
    while (ReadLine(f, line)) {
        std::vector<std::uint32_t> w = HexWords(line);
        if (w.size() < 2)
            continue;
        std::int64_t address = static_cast<std::int32_t>(w[0]);
        lowest = std::min(lowest, address);
        highest = std::max(highest, address + static_cast<std::int64_t>(w.size()) - 2);
        any = true;
    }
    if (!any)
        return;
    memoryConfig.romBase = static_cast<std::uint32_t>(lowest);
    memoryConfig.romSize = static_cast<std::uint32_t>(highest - lowest + 1);
    MakeRomSegmentReady(true);
    std::rewind(f);
    while (ReadLine(f, line)) {
        std::vector<std::uint32_t> w = HexWords(line);
        for (std::size_t i = 1; i < w.size(); ++i)
            PokeByte(w[0] + static_cast<std::uint32_t>(i - 1), w[i] & 0xFF);
    }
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
