#include "support/base/inputfiles.h"

#include "support/base/options.h"

#include <sys/stat.h>

namespace {
bool Identity(const std::string &name, struct stat &status) { return ::stat(name.c_str(), &status) == 0; }
bool Same(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
} // namespace

void InputFiles::Add(const std::string &name, std::string_view what) {
    if (name.empty())
        return;
    Input input{name, std::string(what)};
    if (struct stat status {}; Identity(name, status)) {
        input.known = true;
        input.device = status.st_dev;
        input.inode = status.st_ino;
    }
    inputs_.push_back(std::move(input));
}

std::optional<InputFiles::Input> InputFiles::Find(const std::string &output) const {
    // Only a regular file loses what it held when written: a device (/dev/null, a terminal) or a
    // pipe read and written in one run is no conflict.
    struct stat written {};
    if (output.empty() || !Identity(output, written) || !S_ISREG(written.st_mode))
        return std::nullopt;
    for (const Input &input : inputs_) {
        if (input.known && input.device == written.st_dev && input.inode == written.st_ino)
            return input;
        // A file that was not there when noted, or a name that now stands for another file.
        if (struct stat now {}; Identity(input.name, now) && Same(now, written))
            return input;
    }
    for (const std::string &name : OptionFilesRead())
        if (struct stat now {}; Identity(name, now) && Same(now, written))
            return Input{name, "option file", true, now.st_dev, now.st_ino};
    return std::nullopt;
}

std::string InputFiles::Refusal(const std::string &output) const {
    const std::optional<Input> input = Find(output);
    return input ? "it is the same file as the " + input->what + " " + input->name + ", which this run reads"
                 : std::string();
}
