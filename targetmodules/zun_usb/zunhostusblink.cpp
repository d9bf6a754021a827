/*
 * Finds a USB unit by its stored name or serial number and moves bytes over a pair of its pipes.
 * ZunHostUSBLink::Open first runs the boot over one pair, when there is an image, and then keeps a
 * second pair in data_ for Read and Write. OpenConnection, ReadPipe and WritePipe serve both
 * stages. The settings store supplies the unit names and the largest piece of a transfer, which is
 * cached for the whole process.
 */
#include "targetmodules/zun_usb/zunhostusblink.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <strings.h>

namespace {

constexpr const char *kInfoSection = "ZUN Info";

// 0 means not read yet: the next MaximumTransferSize call loads the store.
int maximumTransferSize = 0;

bool SameText(const std::string &a, const char *b) { return ::strcasecmp(a.c_str(), b) == 0; }

int Number(const std::optional<std::string> &text, int otherwise) {
    if (!text || text->empty())
        return otherwise;
    char *end = nullptr;
    long value = std::strtol(text->c_str(), &end, 10);
    // The whole text must be a number, so "12x" gives the fallback. The clamp keeps the value
    // within int and leaves room for the index + 1 in LookUpUnit.
    return *end == 0 ? static_cast<int>(std::clamp<long>(value, -(1L << 30), 1L << 30)) : otherwise;
}

} // namespace

int MaximumTransferSize() {
    if (maximumTransferSize == 0) {
        int value =
            Number(zunusb::Settings::Load().Get("", "MaximumTransferSize"), kDefaultMaximumTransferSize);
        // A size of 0 or less would move nothing in each piece.
        maximumTransferSize = value > 0 ? value : kDefaultMaximumTransferSize;
    }
    return maximumTransferSize;
}

void ForgetMaximumTransferSize() { maximumTransferSize = 0; }

// Answers the device path of the unit, or an empty string when none matches. Units without a
// stored name get one as the walk passes them, so a lookup can change the store.
std::string LookUpUnit(const char *resource) {
    zunusb::Settings settings = zunusb::Settings::Load();
    bool changed = false;
    if (!settings.HasSection(kInfoSection)) {
        settings.CreateSection(kInfoSection);
        changed = true;
    }
    std::vector<zunusb::PresentUnit> units = zunusb::PresentUnits();
    std::string match;
    int walked = 0;
    for (const zunusb::PresentUnit &unit : units) {
        ++walked;
        const std::string &id = unit.instanceId;
        std::optional<std::string> name = settings.Get(id, "Name");
        if (!name || name->empty()) {
            // Named the first time it is seen: its serial number is the end of its instance id.
            std::string serial = id.size() >= 17 ? id.substr(id.size() - 17) : id;
            // With no index stored the first unit becomes ZUN1 and 2 is stored for the next one.
            int index = Number(settings.Get("", "ZUN Index"), 1);
            char friendly[128], text[32];
            std::snprintf(friendly, sizeof friendly, "ZUN%d - %s", index, serial.c_str());
            std::snprintf(text, sizeof text, "ZUN%d", index);
            settings.Set(id, "Serial Number", serial);
            settings.Set(id, "Friendly Name", friendly);
            settings.Set(id, "Name", text);
            settings.Set("", "ZUN Index", std::to_string(index + 1));
            name = text;
            changed = true;
        }
        std::string serial = settings.Get(id, "Serial Number").value_or("");
        // Case does not matter. The walk ends at the match, so units after it stay unnamed until a
        // later walk reaches them.
        if (SameText(*name, resource) || (!serial.empty() && SameText(serial, resource))) {
            match = unit.devicePath;
            break;
        }
    }
    // "usb" stands for the unit only when exactly one is present; with none, walked is 0 and
    // front() is not reached.
    if (match.empty() && walked == 1 && SameText("usb", resource))
        match = units.front().devicePath;
    // The names given stay in use for this connection; a store that cannot keep them is said once.
    std::string why;
    if (changed && !settings.Save(why))
        std::fprintf(stderr, "ZUNUSB Error: the unit names cannot be stored in %s: %s\n",
                     zunusb::Settings::Path().c_str(), why.c_str());
    return match;
}

bool OpenConnection(UsbConnection &connection, const char *resource, const char *readPipe,
                    const char *writePipe) {
    connection.readEvent = Event(EventReset::kAuto);
    connection.writeEvent = Event(EventReset::kAuto);
    connection.extra[0] = Event(EventReset::kAuto);
    connection.extra[1] = Event(EventReset::kAuto);
    // Fills the cache before the first transfer.
    MaximumTransferSize();
    std::string device = LookUpUnit(resource);
    // The order matters: the pipes are tried only once the events are valid and a device was
    // found.
    bool ok = connection.readEvent.IsValid() && connection.writeEvent.IsValid() &&
              connection.extra[0].IsValid() && connection.extra[1].IsValid() && !device.empty() &&
              connection.readPipe.Open(device, readPipe) && connection.writePipe.Open(device, writePipe);
    const unsigned char input[2] = {1, 40};
    unsigned char output[2];
    ok = ok && connection.readPipe.Request(zunusb::kPipeRequest, input, 2, output, 2) &&
         connection.writePipe.Request(zunusb::kPipeRequest, input, 2, output, 2);
    // Also releases what a partial open left behind, such as a read pipe whose write pipe failed.
    if (!ok)
        CloseConnection(connection);
    return ok;
}

void CloseConnection(UsbConnection &connection) {
    connection.readEvent = Event();
    connection.writeEvent = Event();
    connection.extra[0] = Event();
    connection.extra[1] = Event();
    // Nothing stays pending between calls: there is no I/O to cancel.
    connection.readPipe.Close();
    connection.writePipe.Close();
}

// Answers n when everything arrived, 0 when a wait ran out and -1 on an error; a partial count is
// not reported. The time-out applies to each single read, so the whole call may take longer.
int ReadPipe(UsbConnection &connection, void *buffer, int n, int timeoutSeconds) {
    if (!connection.readPipe.IsOpen())
        return -1;
    auto *bytes = static_cast<unsigned char *>(buffer);
    int wait = timeoutSeconds <= 0 ? -1 : timeoutSeconds * 1000;
    int done = 0;
    while (done < n) {
        // With a limit of 8192, 20000 bytes go as 8192, 8192 and 3616. The inner loop repeats
        // short reads until the piece is full.
        int piece = std::min(n - done, MaximumTransferSize());
        int moved = 0;
        while (moved < piece) {
            int got =
                connection.readPipe.Read(bytes + done + moved, static_cast<std::size_t>(piece - moved), wait);
            if (got < 0)
                return -1;
            if (got == 0)
                return 0; // the wait ran out
            moved += got;
        }
        done += piece;
    }
    return n;
}

// Splits as ReadPipe does, but the time-out is not used.
int WritePipe(UsbConnection &connection, const void *buffer, int n, int) {
    if (!connection.writePipe.IsOpen())
        return -1;
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    int done = 0;
    while (done < n) {
        int piece = std::min(n - done, MaximumTransferSize());
        if (!connection.writePipe.Write(bytes + done, static_cast<std::size_t>(piece)))
            return -1;
        done += piece;
    }
    return n;
}

// The flag keeps a null image, which means no boot, apart from an empty path.
ZunHostUSBLink::ZunHostUSBLink(const char *bootImage, BootIdentity expected)
    : bootImage_(bootImage ? bootImage : ""), hasBootImage_(bootImage != nullptr), expected_(expected) {}

ZunHostUSBLink::~ZunHostUSBLink() {
    if (opened_)
        CloseConnection(data_);
}

int ZunHostUSBLink::Open(const char *resource) {
    if (opened_) {
        SetError(kLinkAlreadyOpen);
        return 0;
    }
    if (hasBootImage_) {
        // Shared because the callbacks below hold copies: the connection lives as long as the
        // loader client keeps them.
        auto boot = std::make_shared<UsbConnection>();
        auto connect = [&](ZebBootLoader &client) {
            if (!OpenConnection(*boot, resource, "PIPE2", "PIPE3")) {
                client.SetMessage("Failed to open USB port \"%s\"", resource);
                return false;
            }
            return client.Connect(
                [boot](void *buffer, int length) { return ReadPipe(*boot, buffer, length, kBootSeconds); },
                [boot](const void *buffer, int length) {
                    return WritePipe(*boot, buffer, length, kBootSeconds);
                },
                [boot] { CloseConnection(*boot); });
        };
        std::string text;
        int code = RunBootSequence(BootLoaderClient(), connect, resource, bootImage_.c_str(), expected_,
                                   BootFlavour::kUsb, &text);
        // Closed whatever the result, before the data pipes are opened. It may have been closed
        // already, as OpenConnection does when it fails, so CloseConnection has to bear a second
        // call.
        CloseConnection(*boot);
        if (code != 0) {
            // The loader's code and text are passed on as the link's own error.
            SetError(code, text.c_str());
            return 0;
        }
    }
    if (!OpenConnection(data_, resource, "PIPE0", "PIPE1")) {
        SetError(kLinkOpenFailed);
        return 0;
    }
    // Waiters watch the read pipe's data event, which exists only once the pipes are open; Close
    // takes the handle back.
    SetEventHandle(WaitHandle{data_.readPipe.DataEvent(), WaitKind::kManualResetEvent});
    opened_ = 1;
    return 1;
}

int ZunHostUSBLink::Close() {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return 0;
    }
    CloseConnection(data_);
    SetEventHandle(kNoWaitHandle);
    opened_ = 0;
    return 1;
}

int ZunHostUSBLink::Read(void *buffer, int size, int timeoutSeconds, int mode) {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return 0;
    }
    // Nothing is armed here: mode 1 answers 0 and mode 2 reads as mode 0.
    if (mode == kReadArm)
        return armedCount_;
    int n = ReadPipe(data_, buffer, size, timeoutSeconds);
    // A time-out (0) and a pipe error (-1) both end as kLinkIoFailed, so a caller cannot tell them
    // apart by the code.
    if (n <= 0) {
        SetError(kLinkIoFailed);
        return 0;
    }
    return n;
}

int ZunHostUSBLink::Write(const void *buffer, int size, int timeoutSeconds, int) {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return 0;
    }
    // The count is the full size or a failure, since WritePipe reports no partial writes.
    int n = WritePipe(data_, buffer, size, timeoutSeconds);
    if (n <= 0) {
        SetError(kLinkIoFailed);
        return 0;
    }
    return n;
}
