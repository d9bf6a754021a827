/*
 * Talks to a resident loader in fixed 128-byte commands and 532-byte replies over whatever
 * transport Connect was given, and supplies one such transport over TCP. RunBootSequence ties it
 * together: bind, ask for a pending error, compare the running image with the expected identity,
 * and terminate and reload only when they differ. Commands are built in one shared buffer, and a
 * reply overwrites status, words and the message text, so results must be used or copied before
 * the next command.
 */
#include "targetmodules/monitor/zebbootloader.h"

#include "support/base/byteorder.h"
#include "targetmodules/monitor/linkerror.h"
#include "support/base/userfile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Built on the first call and shared from then on. The client holds no lock, so two boots at once
// would mix their commands and replies.
ZebBootLoader &BootLoaderClient() {
    static ZebBootLoader client;
    return client;
}

void ZebBootLoader::SetMessage(const char *format, ...) {
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters and the terminator. No argument may point into
    // message_, since source and target would overlap.
    std::vsnprintf(message_, sizeof message_, format, args);
    va_end(args);
}

// A refused bind drops the functions it was handed without running close, so the caller still has
// to close that transport.
bool ZebBootLoader::Connect(ReadFunction read, WriteFunction write, CloseFunction close) {
    if (connected_) {
        SetMessage("Already connected");
        return false;
    }
    read_ = std::move(read);
    write_ = std::move(write);
    close_ = std::move(close);
    connected_ = true;
    return true;
}

bool ZebBootLoader::SendCommand(std::uint32_t number) {
    // Only bytes 0 to 3 are written here. Parameters from byte 4 on must already be in place, and
    // bytes left by an earlier command are sent again.
    PutU32LE(command_, number);
    return write_ && write_(command_, kCommandSize) > 0;
}

bool ZebBootLoader::ReadReply() {
    unsigned char reply[kReplySize];
    int n = read_ ? read_(reply, kReplySize) : -1;
    // A partial reply, say 300 of 532 bytes, fails as well, and the text set here replaces the
    // transport's own.
    if (n != kReplySize) {
        status = 1;
        SetMessage("%s", n == 0 ? "Connection closed" : "Comms failure");
        return false;
    }
    // The layout is status at byte 0, four words at 4 to 19 and text at 20 to 531, which makes 4 +
    // 16 + 512 = 532.
    status = GetU32LE(reply);
    for (int i = 0; i < 4; ++i)
        words[i] = GetU32LE(reply + 4 + 4 * i);
    // The unit's text ends at the last byte of its area.
    std::memcpy(message_, reply + 20, kTextSize);
    message_[kTextSize - 1] = '\0';
    return status == 0;
}

// Null with code 0 stands for both no pending error and a failed exchange; status tells them apart
// only if a reply was attempted.
const char *ZebBootLoader::QueryError(int *code) {
    *code = 0;
    if (SendCommand(kBootQueryError) && ReadReply() && words[0] != 0) {
        *code = static_cast<int>(words[1]);
        return message_;
    }
    return nullptr;
}

const char *ZebBootLoader::QueryImage(BootIdentity *identity) {
    if (!SendCommand(kBootQueryImage) || !ReadReply())
        return nullptr;
    // The identity is filled from any good reply, even when words[0] says that no image runs, so
    // callers must test the returned pointer first.
    identity->id = words[1];
    identity->major = words[2];
    identity->minor = words[3];
    return words[0] != 0 ? message_ : nullptr;
}

bool ZebBootLoader::Terminate() { return SendCommand(kBootTerminate) && ReadReply(); }

bool ZebBootLoader::WaitReady(int seconds) {
    // This word shares its place with the start of the image header in LoadImage, so it is written
    // just before sending.
    PutU32LE(command_ + 4, static_cast<std::uint32_t>(seconds));
    return SendCommand(kBootWaitReady) && ReadReply();
}

bool ZebBootLoader::LoadImage(const char *path) {
    std::string why;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(OpenUserFileSeekable(path ? path : "", why), std::fclose);
    if (!file) {
        SetMessage("Unable to open file \"%s\": %s", path, why.c_str());
        return false;
    }
    // The header is read straight into the command behind its number: 4 + 72 bytes fit in the 128.
    unsigned char *header = command_ + 4;
    if (std::fread(header, 1, kHeaderSize, file.get()) != static_cast<std::size_t>(kHeaderSize)) {
        SetMessage("Error reading file \"%s\"", path);
        return false;
    }
    // The bytes the file still holds, so that no section size from the header is believed past them.
    long start = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_END);
    long end = std::ftell(file.get());
    std::fseek(file.get(), start, SEEK_SET);
    std::uint64_t left = end > start ? static_cast<std::uint64_t>(end - start) : 0;

    // The unit answers the header before any section is sent, and its refusal text stays in the
    // message.
    if (!SendCommand(kBootLoadImage) || !ReadReply())
        return false;
    struct Section {
        int word;
        const char *name;
    };
    // Each number is a word index into the header, so "rel" has its size at byte 32. The order
    // matters: sections are read from the file one after another without seeking.
    static constexpr Section kSections[] = {{1, "code"}, {3, "data"}, {8, "rel"},
                                            {9, "cons"}, {10, "des"}, {13, "dbg"}};
    for (const Section &section : kSections) {
        std::uint32_t size = GetU32LE(header + 4 * section.word);
        if (size == 0)
            continue;
        // Checked before the buffer is allocated: with 1000 bytes left, a size of 1200 is refused.
        // The second limit keeps the size within the int that write_ takes.
        bool ok = size <= left && size <= 0x7FFFFFFFu;
        if (ok) {
            std::vector<unsigned char> bytes(size);
            ok = std::fread(bytes.data(), 1, size, file.get()) == size &&
                 write_(bytes.data(), static_cast<int>(size)) > 0;
            left -= size;
        }
        if (!ok) {
            SetMessage("Error writing file (%s) \"%s\" to ZEB", section.name, path);
            return false;
        }
    }
    // A second reply follows the last section and decides whether the load succeeded.
    return ReadReply();
}

void ZebBootLoader::Disconnect(bool sendClose) {
    if (connected_ && sendClose && SendCommand(kBootClose))
        ReadReply();
    // The result of the close command is ignored, so the transport is released even when the unit
    // no longer answers. A repeated call finds no close function and does nothing more.
    connected_ = false;
    if (close_)
        close_();
    read_ = nullptr;
    write_ = nullptr;
    close_ = nullptr;
}

int RunBootSequence(ZebBootLoader &client, const std::function<bool(ZebBootLoader &)> &connect,
                    const char *resource, const char *imagePath, BootIdentity expected, BootFlavour flavour,
                    std::string *text) {
    // The message arrives as a separate string, so it does not depend on the client's buffer
    // during the disconnect.
    auto fail = [&](int code, const std::string &message) {
        client.Disconnect(false);
        *text = message;
        return code;
    };
    // There is no Disconnect on this path: if the client was already connected, that would cut the
    // connection of the boot using it.
    if (!connect(client)) {
        *text = client.Message();
        return kLinkOpenFailed;
    }
    int errorCode = 0;
    // Only a nonzero code stops the boot. A failed query leaves it 0, and the sequence goes on to
    // QueryImage.
    if (const char *unitText = client.QueryError(&errorCode); errorCode != 0) {
        std::string message = unitText ? unitText : "";
        if (flavour == BootFlavour::kSocket)
            message = std::string(resource) + " " + message;
        return fail(kLinkUnitError, message);
    }
    BootIdentity running;
    bool runs = client.QueryImage(&running) != nullptr;
    // All three numbers must match exactly: with 2.5 expected, both a running 2.4 and a running
    // 2.6 are replaced.
    bool same = runs && running.id == expected.id && running.major == expected.major &&
                running.minor == expected.minor;
    if (!same) {
        if (runs && !client.Terminate()) {
            char message[256];
            std::snprintf(message, sizeof message,
                          "%s ZEB (cid = 0x%x (expected 0x%x) cmajver = 0x%x (expected 0x%x) cminver = 0x%x "
                          "(expected 0x%x)",
                          flavour == BootFlavour::kUsb ? "Cannot terminate" : "cannot terminate", running.id,
                          expected.id, running.major, expected.major, running.minor, expected.minor);
            return fail(kLinkClosed, message);
        }
        if (!client.LoadImage(imagePath)) {
            std::string message =
                flavour == BootFlavour::kSocket
                    ? std::string(client.Message()) + " (" + imagePath + ")"
                    : "load failed " + std::string(client.Message()) + " (" + imagePath + ")";
            return fail(kLinkLoadFailed, message);
        }
        // Only a freshly loaded image is waited for; a matching one that already runs skips this.
        if (flavour == BootFlavour::kSocket && !client.WaitReady(30))
            return fail(kLinkUnitError, "child is not ready");
    }
    client.Disconnect(flavour != BootFlavour::kSocket);
    text->clear();
    return 0;
}

// ---- TCP ----

int ConnectTcp(const char *resource, int port, bool *unknownHost) {
    *unknownHost = false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, resource, &address.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (::getaddrinfo(resource, nullptr, &hints, &found) != 0 || !found) {
            *unknownHost = true;
            return -1;
        }
        // Only the first address found is used. The AF_INET hint makes the cast valid, and the
        // address is copied before the list is freed.
        address.sin_addr = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // A message goes out as its length word and its body; neither waits for the other's answer.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

namespace {

// Waits until the socket is readable or writable; false after the time-out.
bool WaitFor(int fd, short events, int timeoutSeconds) {
    pollfd pfd{fd, events, 0};
    int ready;
    // An interrupted poll starts again with the full time-out, so signals can lengthen the wait.
    do
        ready = ::poll(&pfd, 1, timeoutSeconds < 0 ? -1 : timeoutSeconds * 1000);
    while (ready < 0 && errno == EINTR);
    // A hang-up or socket error also counts as ready; the recv or send that follows then reports
    // it.
    return ready > 0;
}

} // namespace

bool ConnectBootLoaderOverTcp(ZebBootLoader &client, const char *resource, int port, int timeoutSeconds) {
    // Checked before a socket is opened, because a refusal by Connect would leave the descriptor
    // without an owner.
    if (client.Connected()) {
        client.SetMessage("Already connected");
        return false;
    }
    bool unknownHost = false;
    int fd = ConnectTcp(resource, port, &unknownHost);
    if (fd < 0) {
        if (unknownHost)
            client.SetMessage("Unknown host %s\n", resource);
        else
            client.SetMessage("Connect failed.");
        return false;
    }
    // The time-out applies to each wait, not to the whole transfer, so a reply that trickles in
    // may take longer in total.
    auto read = [&client, fd, timeoutSeconds](void *buffer, int length) {
        auto *p = static_cast<unsigned char *>(buffer);
        int done = 0;
        while (done < length) {
            if (!WaitFor(fd, POLLIN, timeoutSeconds)) {
                client.SetMessage("Error reading from socket");
                return -1;
            }
            ssize_t n = ::recv(fd, p + done, static_cast<std::size_t>(length - done), 0);
            // The peer has closed. A count of 0 becomes "Connection closed" in ReadReply, a
            // partial count "Comms failure".
            if (n == 0)
                return done;
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                client.SetMessage("Error reading from socket");
                return done > 0 ? done : -1;
            }
            done += static_cast<int>(n);
        }
        return done;
    };
    auto write = [&client, fd, timeoutSeconds](const void *buffer, int length) {
        const auto *p = static_cast<const unsigned char *>(buffer);
        int done = 0;
        while (done < length) {
            if (!WaitFor(fd, POLLOUT, timeoutSeconds)) {
                client.SetMessage("Error writing to socket");
                return -1;
            }
            // Without MSG_NOSIGNAL, writing to a broken connection would raise SIGPIPE, which by
            // default ends the process.
            ssize_t n = ::send(fd, p + done, static_cast<std::size_t>(length - done), MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                client.SetMessage("Error writing to socket");
                return -1;
            }
            done += static_cast<int>(n);
        }
        return done;
    };
    return client.Connect(read, write, [fd] { ::close(fd); });
}
