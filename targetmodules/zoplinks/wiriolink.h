// The device link of a parallel interface unit on an interface board, through the host link
// library: the library resets the unit and copies the boot image to it, then moves the packets of
// the packet framing with its counted reads and writes. Word access goes through the library's
// peek and poke. The library's calls block as the library decides: the time-outs are not used.
#pragma once

#include "targetmodules/monitor/devicelink.h"
#include "targetmodules/zoplinks/wordaccess.h"

#include <string>

class WirioLink : public DeviceLink, public WordAccess {
  public:
    // Control codes besides those of every link.
    enum Code { kReset = 3, kTrace = 5 };
    static constexpr int kRawMode = 4;
    static constexpr int kCountedMode = 10;

    // Without a boot image the link opens without booting.
    explicit WirioLink(const char *bootImage = nullptr);
    ~WirioLink() override;

    int Open(const char *resource) override;
    int Close() override;
    int Read(void *buffer, int size, int timeoutSeconds, int mode) override;
    int Write(const void *buffer, int size, int timeoutSeconds, int mode) override;
    int Control(int code, int value) override;
    int Boot(const char *path);

    int PokeWords(std::uint32_t address, int count, const std::uint32_t *values) override;
    int PeekWords(std::uint32_t address, int count, std::uint32_t *buffer) override;

  private:
    // Switches the library to counted transfers once.
    bool CountedTransfers();

    void *connection_ = nullptr;
    int transferMode_ = 0;
    std::string bootImage_;
    bool hasBootImage_;
};
