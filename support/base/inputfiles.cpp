#include "support/base/inputfiles.h"

#include "support/base/options.h"

#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {
bool Identity(const std::string &name, struct stat &status) { return ::stat(name.c_str(), &status) == 0; }
bool Same(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

InputFiles::Input Noted(const std::string &name, std::string_view what) {
    InputFiles::Input input{name, std::string(what)};
    if (struct stat status {}; Identity(name, status)) {
        input.known = true;
        input.device = status.st_dev;
        input.inode = status.st_ino;
    }
    return input;
}

// Whether the file written (by its status) is the input, as noted or as its name stands now.
bool IsInput(const InputFiles::Input &input, const struct stat &written) {
    if (input.known && input.device == written.st_dev && input.inode == written.st_ino)
        return true;
    // A file that was not there when noted, or a name that now stands for another file.
    struct stat now {};
    return Identity(input.name, now) && Same(now, written);
}

// The files the live InputFileMarks hold, in the order they were marked. Never destroyed: a mark in
// a static object may be released after the other statics are gone.
struct Marks {
    std::mutex lock;
    std::uint64_t last = 0;
    std::map<std::uint64_t, InputFiles::Input> held;
};
Marks &TheMarks() {
    static Marks *marks = new Marks;
    return *marks;
}
} // namespace

void InputFiles::Add(const std::string &name, std::string_view what) {
    if (!name.empty())
        inputs_.push_back(Noted(name, what));
}

std::optional<InputFiles::Input> InputFiles::Find(const std::string &output) const {
    // Only a regular file loses what it held when written: a device (/dev/null, a terminal) or a
    // pipe read and written in one run is no conflict.
    struct stat written {};
    if (output.empty() || !Identity(output, written) || !S_ISREG(written.st_mode))
        return std::nullopt;
    for (const Input &input : inputs_)
        if (IsInput(input, written))
            return input;
    {
        Marks &marks = TheMarks();
        std::lock_guard<std::mutex> hold(marks.lock);
        for (const auto &[id, input] : marks.held)
            if (IsInput(input, written))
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

InputFileMark::InputFileMark(const std::string &name, std::string_view what) {
    if (name.empty())
        return;
    InputFiles::Input input = Noted(name, what);
    Marks &marks = TheMarks();
    std::lock_guard<std::mutex> hold(marks.lock);
    id_ = ++marks.last;
    marks.held.emplace(id_, std::move(input));
}

InputFileMark &InputFileMark::operator=(InputFileMark &&other) noexcept {
    if (this != &other) {
        Release();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void InputFileMark::Release() {
    if (!id_)
        return;
    Marks &marks = TheMarks();
    std::lock_guard<std::mutex> hold(marks.lock);
    marks.held.erase(id_);
    id_ = 0;
}
