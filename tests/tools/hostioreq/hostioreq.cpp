// hostioreq OUT-DIR: writes target-memory images that hold host I/O request blocks, one file per
// scenario. An image is target memory from address 0x80000000 on; its request blocks sit at 64-byte
// steps from its start (up to eight of them), parameter blocks from 0x200, texts from 0x300.
#include "hostio/hostio.h"
#include "support/base/byteorder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kBase = 0x80000000;

// The buffer is zero-filled and Save writes all 0x400 bytes of it, so every file has the same
// size. Nothing checks the regions' limits: a ninth request block would land on the parameters at
// 0x200, and a parameter block has room for four words.
class Image {
  public:
    Image() : bytes_(0x400) {}

    // A request block with its request word set; the parameter words go to a parameter block of
    // their own when there are any (argument 1 its size, argument 2 its address).
    Image &Request(std::uint32_t code, std::uint32_t argument1 = 0, std::uint32_t argument2 = 0,
                   const std::vector<std::uint32_t> &params = {}) {
        // A non-empty list replaces both arguments, which is why such callers pass 0, 0. In "copy"
        // the write's {3, 9, data} is the second parameter block, at 0x210, so argument 1 becomes
        // 12 and argument 2 0x80000210.
        if (!params.empty()) {
            const std::uint32_t at = 0x200 + 16 * paramBlocks_++;
            for (std::size_t i = 0; i < params.size(); ++i)
                PutU32LE(&bytes_[at + 4 * i], params[i]);
            argument1 = static_cast<std::uint32_t>(4 * params.size());
            argument2 = kBase + at;
        }
        unsigned char *block = &bytes_[HostIoRequest::Size * blocks_++];
        PutU32LE(block + HostIoRequest::RequestWord, 1);
        PutU32LE(block + HostIoRequest::Code, code);
        PutU32LE(block + HostIoRequest::Argument1, argument1);
        PutU32LE(block + HostIoRequest::Argument2, argument2);
        return *this;
    }
    // A text in the image: its address.
    std::uint32_t Text(const std::string &text) {
        // The extra byte per text stays zero and terminates it. In "copy", "f" goes to 0x300,
        // "w+b" to 0x302 and "some data" to 0x306.
        const std::uint32_t at = 0x300 + textEnd_;
        std::memcpy(&bytes_[at], text.data(), text.size());
        textEnd_ += static_cast<std::uint32_t>(text.size()) + 1;
        return kBase + at;
    }
    std::uint32_t Length(const std::string &text) const { return static_cast<std::uint32_t>(text.size()); }
    bool Save(const std::string &path) const {
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool done = std::fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
        // fclose comes first so that the file is closed even after a short write; its result
        // counts because buffered bytes may reach the disk only then.
        return std::fclose(file) == 0 && done;
    }

  private:
    std::vector<unsigned char> bytes_;
    std::uint32_t blocks_ = 0, paramBlocks_ = 0, textEnd_ = 0;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hostioreq OUT-DIR\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    std::vector<std::pair<std::string, Image>> images;
    // The reference points into the vector, and the next add may move the elements, so each
    // scenario finishes with its image inside its own braces.
    auto add = [&](const char *name) -> Image & { return images.emplace_back(name, Image{}).second; };

    {
        Image &m = add("hello");
        m.Request(HOSTIO_WRITE_TEXT, 6, m.Text("hello\n")).Request(HOSTIO_EXIT, 0, 7);
    }
    {
        Image &m = add("copy");
        const std::uint32_t name = m.Text("f"), mode = m.Text("w+b"), data = m.Text("some data");
        // These eight blocks fill the space up to 0x200. The requests are fixed before any is
        // answered, so the later ones name handle 3 outright. A request with a single parameter
        // carries it in argument 2 itself, with size 4.
        m.Request(HOSTIO_OPEN_MODE, 0, 0, {1, name, 3, mode})
            .Request(HOSTIO_WRITE, 0, 0, {3, 9, data})
            .Request(HOSTIO_SEEK, 0, 0, {3, 0, 0})
            .Request(HOSTIO_READ, 0, 0, {3, 9, kBase + 0x380})
            .Request(HOSTIO_TELL, 4, 3)
            .Request(HOSTIO_FILE_SIZE, 4, 3)
            .Request(HOSTIO_FLUSH, 4, 3)
            .Request(HOSTIO_CLOSE, 4, 3);
    }
    {
        Image &m = add("flags");
        const std::uint32_t name = m.Text("f");
        m.Request(HOSTIO_OPEN_FLAGS, 0, 0,
                  {1, name, HOSTFILE_READ_WRITE | HOSTFILE_CREATE | HOSTFILE_APPEND, 0})
            .Request(HOSTIO_STAT_INDEX, 0, 0, {kBase + 0x380, 3})
            .Request(HOSTIO_STAT_NAME, 0, 0, {kBase + 0x380, 1, name});
    }
    {
        Image &m = add("console");
        // Input goes to 0x380, inside the image but past its texts. The "%s%n" text comes out
        // unchanged only if it is written as data and not used as a format.
        m.Request(HOSTIO_READ_LINE, 32, kBase + 0x380)
            .Request(HOSTIO_READ, 0, 0, {0, 16, kBase + 0x380})
            .Request(HOSTIO_READ_KEY)
            .Request(HOSTIO_POLL_KEY)
            .Request(HOSTIO_WRITE, 0, 0, {1, 4, m.Text("%s%n")})
            .Request(HOSTIO_WRITE, 0, 0, {2, 4, m.Text("err\n")});
    }
    {
        Image &m = add("environment");
        const std::string name = "HOME";
        // The two lookups differ in the buffer size, 4 and then 0; each Text call stores another
        // copy of the name.
        m.Request(HOSTIO_ENVIRONMENT, 0, 0, {m.Length(name), m.Text(name), 4, kBase + 0x380})
            .Request(HOSTIO_ENVIRONMENT, 0, 0, {m.Length(name), m.Text(name), 0, kBase + 0x380})
            .Request(HOSTIO_TIME)
            .Request(HOSTIO_DEBUGGER_COMMAND, 5, m.Text("print"));
    }
    {
        Image &m = add("directory");
        const std::uint32_t name = m.Text(".");
        m.Request(HOSTIO_OPEN_DIRECTORY, 0, 0, {1, name, 0, 0})
            .Request(HOSTIO_READ_DIRECTORY, 0, 0, {3, kBase + 0x200, 0})
            .Request(HOSTIO_READ_DIRECTORY, 0, 0, {3, kBase + 0x200, 0})
            .Request(HOSTIO_CLOSE_DIRECTORY, 4, 3);
    }
    {
        Image &m = add("malformed");
        // The write announces 8 bytes of parameters where the other scenarios give it 12. The text
        // write's length wraps past 32 bits from its address, and the read's parameter address
        // 0x10 lies below the image.
        m.Request(HOSTIO_WRITE, 8, kBase + 0x200)
            .Request(12)
            .Request(HOSTIO_SEEK, 0, 0, {3, 0, 3})
            .Request(HOSTIO_WRITE_TEXT, 0xFFFFFFFF, kBase + 0x300)
            .Request(HOSTIO_READ, 12, 0x10)
            .Request(HOSTIO_CLOSE, 4, 1)
            .Request(HOSTIO_PROGRAM_ENDED);
    }
    // The first failure ends the run with status 1, leaving the images already saved in place. The
    // directory must exist, as fopen does not create it.
    for (const auto &[name, image] : images)
        if (!image.Save(out + name)) {
            std::perror((out + name).c_str());
            return 1;
        }
    return 0;
}
