/*
 * Scans a directory for live units, reads and rewrites a small sectioned text file, and moves
 * requests and data over one connection per pipe. The devicePath found by the scan is what
 * Pipe::Open joins with a pipe name. Settings works in memory: Load fills the map, Set and
 * CreateSection change only the map, and Save puts it on disk. In a Pipe, the connection's mutex
 * guards the received data, and an eventfd mirrors that state so that a caller can poll it.
 */
#include "platform/zunusb/zunusb.h"
#include "support/base/replacefile.h"
#include "support/base/userfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zunusb {

std::vector<PresentUnit> PresentUnits() {
    std::vector<PresentUnit> units;
    const char *root = std::getenv("QP44_UNITS");
    if (!root || !*root)
        return units;
    std::error_code error;
    fs::path zun = fs::path(root) / "zun";
    // With the error code passed in, a missing zun directory gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry &entry : fs::directory_iterator(zun, error)) {
        if (!entry.is_directory(error))
            continue;
        // Present: its pipes are published.
        struct stat st;
        // Only the file type is checked, without connecting, so a listed unit can still fail to
        // open.
        if (::stat((entry.path() / "PIPE0").c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        units.push_back({entry.path().filename().string(), entry.path().string()});
    }
    // Directory order is unspecified. The ids compare as text, so "10" comes before "9".
    std::sort(units.begin(), units.end(),
              [](const PresentUnit &a, const PresentUnit &b) { return a.instanceId < b.instanceId; });
    return units;
}

// ---- Settings ----

std::string Settings::Path() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config)
        base = config;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/qp44/zunusb.cfg";
}

Settings Settings::Load() {
    Settings settings;
    // Only a regular file: a pipe at the settings' name would hold the link's opening for ever.
    std::string text, why;
    ReadUserFile(Path(), text, why);
    std::istringstream in(text);
    std::string line, section;
    settings.sections_[""];
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            std::size_t end = line.find(']');
            if (end == std::string::npos)
                continue; // a damaged line is skipped
            // For "[ZUN Info]" end is 9, so the 8 characters from index 1 are the name; text after
            // the bracket is dropped.
            section = line.substr(1, end - 1);
            // Creates the section even if no values follow, so an empty one survives Load and
            // Save.
            settings.sections_[section];
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c". Nothing is
        // trimmed, and a repeated key keeps its last value.
        settings.sections_[section][line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

bool Settings::Save(std::string &why) const {
    const std::string path = Path();
    if (path.empty()) {
        why = "neither XDG_CONFIG_HOME nor HOME is set";
        return false;
    }
    // Only a regular file keeps the settings: a pipe or device at the name is left as it is.
    if (std::string kind = NotARegularFile(path); !kind.empty()) {
        why = kind;
        return false;
    }
    // A file the user made read-only is not replaced, as a plain write would not be.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    std::ostringstream out;
    auto write = [&out](const std::map<std::string, std::string> &values) {
        for (const auto &[key, value] : values)
            out << key << '=' << value << '\n';
    };
    // Global values have no header, so they must come before the first section or Load would file
    // them under it.
    if (auto global = sections_.find(""); global != sections_.end())
        write(global->second);
    for (const auto &[name, values] : sections_) {
        if (name.empty())
            continue;
        out << '[' << name << "]\n";
        write(values);
    }
    const ReplaceOutcome outcome = ReplaceFileContents(path, out.str());
    if (outcome == ReplaceOutcome::kReplaced)
        return true;
    why = std::strerror(errno);
    return false;
}

// Uses find, not operator[], so a lookup never creates an entry; nullopt tells a missing key from
// a stored empty value.
std::optional<std::string> Settings::Get(const std::string &section, const std::string &key) const {
    auto s = sections_.find(section);
    if (s == sections_.end())
        return std::nullopt;
    auto v = s->second.find(key);
    if (v == s->second.end())
        return std::nullopt;
    return v->second;
}

void Settings::Set(const std::string &section, const std::string &key, const std::string &value) {
    // Keys and values stay on one line.
    auto clean = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    sections_[clean(section)][clean(key)] = clean(value);
}

void Settings::CreateSection(const std::string &section) { sections_[section]; }

// ---- Pipes ----

bool Pipe::Open(const std::string &devicePath, const std::string &name) {
    Close();
    // Non-blocking matters: UpdateEventLocked also reads when the counter is already zero, and
    // would otherwise hang there.
    dataEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (dataEvent_ < 0)
        return false;
    if (!unit_.OpenPath(devicePath + "/" + name)) {
        Close();
        return false;
    }
    // The callback captures this, so the Pipe must stay at its address while open.
    unit_.SetNotify([this] { UpdateEventLocked(); });
    return true;
}

// May be called repeatedly. The callback is removed before the descriptor closes, so it cannot
// write to a reused descriptor number.
void Pipe::Close() {
    unit_.Close();
    unit_.SetNotify(nullptr);
    if (dataEvent_ >= 0)
        ::close(dataEvent_);
    dataEvent_ = -1;
}

// Call with the connection's mutex held. A gone pipe also signals, so a poller wakes and Read can
// report -1; one read clears any number of earlier writes.
void Pipe::UpdateEventLocked() {
    eventfd_t value;
    if (unit_.AvailableLocked() > 0 || unit_.GoneLocked())
        ::eventfd_write(dataEvent_, 1);
    else
        ::eventfd_read(dataEvent_, &value);
}

bool Pipe::Request(unsigned code, const void *input, std::size_t inputSize, void *output,
                   std::size_t outputSize) {
    std::string packet(4, '\0');
    // The code goes first, lowest byte first: 0x0022000C becomes 0C 00 22 00.
    for (int i = 0; i < 4; ++i)
        packet[static_cast<std::size_t>(i)] = static_cast<char>(code >> (8 * i));
    packet.append(static_cast<const char *>(input), inputSize);
    if (!unit_.Send(unitwire::kRequest, packet.data(), packet.size()))
        return false;
    std::unique_lock lock(unit_.Mutex());
    std::string answer;
    bool answered = false;
    // Waits up to 10000 ms; answered keeps a repeated check from taking a second answer.
    unit_.WaitLocked(lock, 10000, [&] { return answered || (answered = unit_.TakeAnswerLocked(&answer)); });
    if (!answered)
        return false;
    // A short answer is still copied before the call returns false, so output may be partly
    // overwritten.
    std::memcpy(output, answer.data(), std::min(answer.size(), outputSize));
    return answer.size() >= outputSize;
}

bool Pipe::Write(const void *buffer, std::size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    std::size_t done = 0;
    // The body runs at least once, so a size of 0 sends one empty packet. If a later piece fails,
    // the earlier ones are already sent.
    do {
        std::size_t n = std::min<std::size_t>(size - done, unitwire::kMaxPacket - 1);
        if (!unit_.Send(unitwire::kData, bytes + done, n))
            return false;
        done += n;
    } while (done < size);
    return true;
}

int Pipe::Read(void *buffer, std::size_t size, int milliseconds) {
    std::unique_lock lock(unit_.Mutex());
    if (!unit_.WaitLocked(lock, milliseconds, [&] { return unit_.AvailableLocked() > 0; }))
        return unit_.GoneLocked() ? -1 : 0;
    int n = static_cast<int>(unit_.TakeLocked(buffer, size));
    // Bytes left by a partial read keep the event signalled; taking the last ones clears it unless
    // the pipe is gone.
    UpdateEventLocked();
    return n;
}

} // namespace zunusb
