/*
 * Builds fake images in memory and writes them to files. MakeBootImage puts the section sizes into
 * a header and appends the pattern of BootImageSection for each section, so a test can call
 * BootImageSection with the same number and size to know what to expect. MakeZopImage builds the
 * other kind, a two-word header and filler.
 */
#include "tests/tools/unitemu/bootimage.h"

#include "support/base/byteorder.h"

#include <algorithm>
#include <fstream>

namespace {

constexpr int kSectionWords[6] = {1, 3, 8, 9, 10, 13};

} // namespace

// The step 2 * section + 3 differs by section: section 0 starts 0, 3, 6 and section 1 starts 1, 6,
// 11, modulo 256.
std::vector<unsigned char> BootImageSection(int section, std::uint32_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * (2 * section + 3) + section);
    return bytes;
}

std::vector<unsigned char> MakeBootImage(const SectionSizes &sizes, int headerBytes) {
    std::vector<unsigned char> image(72, 0);
    for (int w = 0; w < 18; ++w)
        PutU32LE(image.data() + 4 * w, 0xA0000000u + static_cast<std::uint32_t>(w)); // words nobody reads
    for (int s = 0; s < 6; ++s)
        PutU32LE(image.data() + 4 * kSectionWords[s], sizes[static_cast<std::size_t>(s)]);
    // A cut header ends the image with no sections behind it: 16 bytes keep words 0 to 3, so only
    // the code and data sizes remain. A value above 72 adds nothing.
    if (headerBytes < 72) {
        image.resize(static_cast<std::size_t>(headerBytes));
        return image;
    }
    for (int s = 0; s < 6; ++s) {
        std::vector<unsigned char> section = BootImageSection(s, sizes[static_cast<std::size_t>(s)]);
        image.insert(image.end(), section.begin(), section.end());
    }
    return image;
}

bool WriteBootImage(const std::string &path, const SectionSizes &sizes, int headerBytes) {
    std::vector<unsigned char> image = MakeBootImage(sizes, headerBytes);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

std::vector<unsigned char> MakeZopImage(ZopImage kind, std::uint32_t size) {
    // Both header words must fit, so a size of 3 gives 8 bytes, and the size word says 8.
    size = std::max<std::uint32_t>(size, 8);
    std::vector<unsigned char> image(size);
    PutU32LE(image.data(), static_cast<std::uint32_t>(kind));
    PutU32LE(image.data() + 4, size);
    for (std::uint32_t i = 8; i < size; ++i)
        image[i] = static_cast<unsigned char>(i * 7 + 3);
    return image;
}

bool WriteZopImage(const std::string &path, ZopImage kind, std::uint32_t size) {
    std::vector<unsigned char> image = MakeZopImage(kind, size);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}
