/*
 * Splits path text into elements and an absolute flag; joining, resolving and tidying work on
 * these alone, and the file system is asked only for the current directory when a relative path
 * must be made absolute. Queries and directory changes turn the path back into text for the system
 * call. PushDirectory and PopDirectory share one process-wide stack, so directories are returned
 * to last in, first out.
 */
#include "platform/kit/path.h"

#include "platform/kit/exceptions.h"

#include <cerrno>
#include <ctime>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kit {

Date Date::Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return Date{ts.tv_sec, static_cast<int32_t>(ts.tv_nsec)};
}

Path::Path(std::string_view text) {
    absolute_ = !text.empty() && text.front() == '/';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('/', pos);
        if (end == std::string_view::npos)
            end = text.size();
        // Empty elements are dropped, so "/a//b/" becomes "a" and "b" with the absolute flag set.
        if (end > pos)
            elements_.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

// Without elements this gives "/" for an absolute path and the empty text for a relative one.
std::string Path::ToString() const {
    std::string s = absolute_ ? "/" : "";
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (i)
            s += '/';
        s += elements_[i];
    }
    return s;
}

std::string Path::LastElement() const { return elements_.empty() ? std::string() : elements_.back(); }

Path Path::Parent() const {
    Path p = *this;
    if (!p.elements_.empty())
        p.elements_.pop_back();
    return p;
}

Path Path::Append(const Path &other) const {
    Path p = *this;
    p.elements_.insert(p.elements_.end(), other.elements_.begin(), other.elements_.end());
    return p;
}

Path Path::Resolve(const Path &dir) const { return absolute_ ? *this : dir.Append(*this); }

Path Path::Absolute() const { return absolute_ ? *this : Resolve(CurrentDirectory()); }

// Works on the text alone, so symbolic links are not followed. A ".." removes the element before
// it; with none to remove it is kept in a relative path and dropped at the root: "a/../../b" gives
// "../b", while "/../b" gives "/b".
Path Path::Canonical() const {
    Path p;
    p.absolute_ = absolute_;
    for (const std::string &e : elements_) {
        if (IsCurrentDirectoryElement(e))
            continue;
        if (IsParentDirectoryElement(e)) {
            if (!p.elements_.empty() && !IsParentDirectoryElement(p.elements_.back()))
                p.elements_.pop_back();
            else if (!absolute_)
                p.elements_.push_back(e);
            continue;
        }
        p.elements_.push_back(e);
    }
    return p;
}

// Skips the shared leading elements, climbs out of the rest of base with "..", then descends.
// "/a/b/c" relative to "/a/d" shares one element and gives "../b/c"; equal paths give ".".
Path Path::RelativeTo(const Path &base) const {
    Path a = Absolute().Canonical(), b = base.Absolute().Canonical();
    size_t common = 0;
    while (common < a.elements_.size() && common < b.elements_.size() &&
           a.elements_[common] == b.elements_[common])
        ++common;
    Path r;
    for (size_t i = common; i < b.elements_.size(); ++i)
        r.elements_.push_back("..");
    for (size_t i = common; i < a.elements_.size(); ++i)
        r.elements_.push_back(a.elements_[i]);
    if (r.elements_.empty())
        r.elements_.push_back(".");
    return r;
}

std::strong_ordering operator<=>(const Path &a, const Path &b) {
    // Relative paths sort before absolute ones, whatever their elements.
    if (a.absolute_ != b.absolute_)
        return a.absolute_ ? std::strong_ordering::greater : std::strong_ordering::less;
    return a.elements_ <=> b.elements_;
}

namespace {
// System calls reject an empty name, so the empty relative path is passed as the current
// directory.
std::string Text(const Path &p) {
    std::string s = p.ToString();
    return s.empty() ? "." : s;
}
} // namespace

bool Path::Exists() const { return ::access(Text(*this).c_str(), F_OK) == 0; }

bool Path::IsDirectory() const {
    struct stat st {};
    return ::stat(Text(*this).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Path::IsWritable() const { return ::access(Text(*this).c_str(), W_OK) == 0; }

bool Path::IsReadableAndWritable() const { return ::access(Text(*this).c_str(), R_OK | W_OK) == 0; }

void Path::MakeDirectory() const {
    if (::mkdir(Text(*this).c_str(), 0700) != 0)
        throw FileSystemError(errno, ToString());
}

Date Path::ModifiedTime() const {
    if (std::optional<Date> time = FindModifiedTime())
        return *time;
    throw FileSystemError(errno, ToString());
}

std::optional<Date> Path::FindModifiedTime() const {
    struct stat st {};
    if (::stat(Text(*this).c_str(), &st) != 0)
        return std::nullopt;
    return Date{st.st_mtim.tv_sec, static_cast<int32_t>(st.st_mtim.tv_nsec)};
}

namespace {
std::vector<Path> &DirectoryStack() {
    static std::vector<Path> stack;
    return stack;
}
} // namespace

Path CurrentDirectory() {
    std::vector<char> buffer(256);
    // ERANGE means the buffer is too small, so it doubles (256, 512, 1024) until the name fits.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            throw FileSystemError(errno, ".");
        buffer.resize(buffer.size() * 2);
    }
    return Path(buffer.data());
}

void PushDirectory(const Path &dir) {
    // Read before the change and pushed only after it succeeds, so a failed chdir leaves the stack
    // as it was.
    Path here = CurrentDirectory();
    if (::chdir(Text(dir).c_str()) != 0)
        throw FileSystemError(errno, dir.ToString());
    DirectoryStack().push_back(std::move(here));
}

void PopDirectory() {
    std::vector<Path> &stack = DirectoryStack();
    if (stack.empty())
        return;
    Path back = std::move(stack.back());
    stack.pop_back();
    if (::chdir(Text(back).c_str()) != 0)
        throw FileSystemError(errno, back.ToString());
}

} // namespace kit
