// The message link's frame reader on the input as the contents of the stream from a peer: every
// message up to the end or the first bad frame.
#include "platform/msglink/msglink.h"

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int fd = ::memfd_create("msglink-fuzz", 0);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size) && ::lseek(fd, 0, SEEK_SET) == 0) {
        while (msglink::MessagePtr message = msglink::getMessage(fd)) {
            // A message read back is sent again whole: its frame must encode.
            if (msglink::EncodeMessage(*message).empty())
                __builtin_trap();
        }
    }
    ::close(fd);
    return 0;
}
