// Fake boot images for the tests: a 72-byte header of 18 little-endian words with the section sizes
// in words 1 (code), 3 (data), 8 (rel), 9 (cons), 10 (des) and 13 (dbg), then the sections, each
// filled with its own byte pattern. The real images belong to the units.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using SectionSizes = std::array<std::uint32_t, 6>;

// The image's bytes; headerBytes below 72 cuts the file inside its header.
std::vector<unsigned char> MakeBootImage(const SectionSizes &sizes, int headerBytes = 72);
// The section's contents as the image holds them.
std::vector<unsigned char> BootImageSection(int section, std::uint32_t size);
bool WriteBootImage(const std::string &path, const SectionSizes &sizes, int headerBytes = 72);

// Fake images of the parallel interface unit: a little-endian word telling which image it is, a word
// with the image's size in bytes, then filler up to that size. The emulated unit runs the monitor
// for the first and the loop-back image for the second; it never answers any other image.
enum class ZopImage : std::uint32_t {
    kMonitor = 0x4E4F4D5A,  // "ZMON": the monitor image (tapmntrs.btl)
    kLoopback = 0x504F4C5A, // "ZLOP": the loop-back image (loopback.btl)
    kUnknown = 0x4B4E555A,  // "ZUNK": an image the unit does not know
};
std::vector<unsigned char> MakeZopImage(ZopImage kind, std::uint32_t size);
bool WriteZopImage(const std::string &path, ZopImage kind, std::uint32_t size);
