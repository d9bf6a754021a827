// What the USB interface unit's link needs of its platform: the catalog of present units, the
// settings store that keeps their names, and the unit's pipes.
//
// Units are emulated: each is a directory $QP44_UNITS/zun/<instance id>/ holding its four pipes
// PIPE0 to PIPE3 as local packet sockets published by the interface-unit emulator (the wire of
// platform/unitwire). A unit's device path is its directory; a pipe is the device path, "/" and the
// pipe's name. The settings store is the text file zunusb.cfg in $XDG_CONFIG_HOME/qp44/ (default
// $HOME/.config/qp44/).
#pragma once

#include "platform/unitwire/unitwire.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zunusb {

struct PresentUnit {
    std::string instanceId;
    std::string devicePath;
};

// The units present now, in the order of their instance ids.
std::vector<PresentUnit> PresentUnits();

// The settings store: global values, the section "ZUN Info", and per instance id its values.
// Lines are "key=value"; a section starts with "[name]". A damaged file is read as far as it is
// valid. Each change replaces the file whole (a new file renamed over the old).
class Settings {
  public:
    // The store's path (empty when neither XDG_CONFIG_HOME nor HOME is set).
    static std::string Path();
    // Reads the store (an absent file is an empty store).
    static Settings Load();
    // Writes it whole, beside the old file and renamed over it; false with the reason in the system's
    // words when it could not be written (the old file then stays as it was).
    bool Save(std::string &why) const;

    std::optional<std::string> Get(const std::string &section, const std::string &key) const;
    void Set(const std::string &section, const std::string &key, const std::string &value);
    void CreateSection(const std::string &section);
    bool HasSection(const std::string &section) const { return sections_.count(section) != 0; }

  private:
    // "" is the global part.
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// The device I/O control request every pipe gets when it opens.
inline constexpr unsigned kPipeRequest = 0x0022000C;

// One pipe of a unit.
class Pipe {
  public:
    // Opens devicePath/name: false when there is no such pipe.
    bool Open(const std::string &devicePath, const std::string &name);
    void Close();
    bool IsOpen() const { return unit_.IsOpen(); }

    // A device I/O control request: true with the output when the driver answered.
    bool Request(unsigned code, const void *input, std::size_t inputSize, void *output,
                 std::size_t outputSize);
    // Sends the bytes; false when the pipe is gone.
    bool Write(const void *buffer, std::size_t size);
    // Takes at most size bytes once at least one has come (milliseconds; negative: for ever): the
    // count, 0 after the time, -1 when the pipe is gone and empty.
    int Read(void *buffer, std::size_t size, int milliseconds);
    // Signalled while bytes wait to be read.
    int DataEvent() const { return dataEvent_; }
    ~Pipe() { Close(); }

  private:
    void UpdateEventLocked();

    unitwire::UnitConnection unit_;
    int dataEvent_ = -1;
};

} // namespace zunusb
