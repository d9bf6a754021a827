// The resident loader of the Ethernet and USB interface units over a byte stream: 128-byte commands,
// 532-byte replies, the sections of an image after command 0. The TCP role, the IEEE-1284 role and
// the USB role feed it what the host sends and send back what it answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the loader is told to do.
struct LoaderBehaviour {
    std::optional<std::array<std::uint32_t, 3>> running;      // the image that runs (id, major, minor)
    std::array<std::uint32_t, 3> loadedIdentity{257, 1, 964}; // what a loaded image runs as
    std::uint32_t pendingErrorCode = 0;
    std::string pendingErrorText;
    bool refuseTerminate = false;
    bool refuseLoad = false;
    std::string refusalText = "refused";
    bool refuseReady = false;
    int shortReplyTo = -1; // a reply cut short to this command
    int closeBeforeReplyTo = -1;
};

// One entry of the loader's log.
struct LoaderLogEntry {
    std::uint32_t command = 0;
    std::vector<unsigned char> header;                // command 0: the 72 header bytes
    std::vector<std::vector<unsigned char>> sections; // command 0: each section received
    std::uint32_t waitSeconds = 0;                    // command 8
};

class LoaderEngine {
  public:
    // The behaviour and the log are the caller's (kept under its lock while Feed runs).
    LoaderEngine(LoaderBehaviour &behaviour, std::vector<LoaderLogEntry> &log)
        : behaviour_(behaviour), log_(log) {}

    // Takes bytes from the host and appends what the loader sends back to out. Bytes behind the end
    // of the loader's conversation stay unread (Leftover).
    void Feed(const unsigned char *data, std::size_t size, std::vector<unsigned char> *out);
    // True once command 9 was answered or the loader closed the connection.
    bool Closed() const { return closed_; }
    // The bytes fed after the conversation ended.
    std::vector<unsigned char> TakeLeftover();

  private:
    void Command(const unsigned char *command, std::vector<unsigned char> *out);
    // The reply that ends a load, once every section has come.
    void FinishLoad(std::vector<unsigned char> *out);
    // A reply, cut short or ending the conversation as the behaviour and the command say.
    void Reply(std::uint32_t number, const unsigned char *reply, std::vector<unsigned char> *out);

    LoaderBehaviour &behaviour_;
    std::vector<LoaderLogEntry> &log_;
    std::vector<unsigned char> input_;
    std::vector<std::uint32_t> sectionsDue_;
    bool sectionOpen_ = false;
    bool closed_ = false;
};
