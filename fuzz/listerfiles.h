// What the lister's targets share: the listing goes to /dev/null through aio, errors are dropped,
// and an input's bytes are read through a C stream with the bounded seek that the lister's length
// checks use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "toolchain/aio/aio.h"

namespace fuzzlister {

inline void Ignore(int, const char *, void *) {}

// The listing's output, /dev/null; none when it cannot be opened.
inline AioHandle *OpenSink() {
    static std::FILE *sink = std::fopen("/dev/null", "wb");
    AioHandle *out = nullptr;
    if (!sink || aioopenfile(&out, sink, nullptr, nullptr, Ignore, nullptr, nullptr) != AIO_SUCCESS)
        return nullptr;
    return out;
}

// One input as the lister's file: its bytes (copied) as a read-only stream, and the output. Both
// handles are set when Open() holds; the destructor closes what was opened.
class ListerFiles {
  public:
    ListerFiles(const std::uint8_t *data, std::size_t size)
        : bytes(reinterpret_cast<const char *>(data), size) {
        file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
        if (!file)
            return;
        bounded.seek = aioboundedseekhook;
        if (aioopenfile(&in, file, nullptr, nullptr, Ignore, nullptr, &bounded) != AIO_SUCCESS)
            in = nullptr;
        out = OpenSink();
    }
    ~ListerFiles() {
        if (out)
            aioclose(out);
        if (in)
            aioclose(in);
        if (file)
            std::fclose(file);
    }
    ListerFiles(const ListerFiles &) = delete;
    ListerFiles &operator=(const ListerFiles &) = delete;

    bool Open() const { return in && out; }

    AioHandle *in = nullptr;
    AioHandle *out = nullptr;

  private:
    std::string bytes;
    std::FILE *file = nullptr;
    AioBoundedSeek bounded;
};

} // namespace fuzzlister
