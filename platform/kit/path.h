// File-system paths as lists of elements, with the operations the project model needs.
#pragma once

#include "platform/kit/date.h"

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class Path {
  public:
    Path() = default;
    // Elements are separated by '/'; empty elements (a doubled or trailing '/') are dropped.
    explicit Path(std::string_view text);

    bool IsAbsolute() const { return absolute_; }
    bool IsEmpty() const { return !absolute_ && elements_.empty(); }
    const std::vector<std::string> &Elements() const { return elements_; }
    std::string ToString() const;

    // The last element; the empty text for the root or an empty path.
    std::string LastElement() const;
    // This path without its last element.
    Path Parent() const;
    // This path followed by the elements of other (other's absoluteness is ignored).
    Path Append(const Path &other) const;
    Path Join(std::string_view element) const { return Append(Path(element)); }
    // An absolute path stays; a relative one is put after dir.
    Path Resolve(const Path &dir) const;
    // Resolved against the working directory.
    Path Absolute() const;
    // Without "." elements and with each ".." taking away the element before it (".." at the root is
    // dropped; leading ".." of a relative path stay).
    Path Canonical() const;
    // The relative form of this path seen from base (both taken absolute and canonical first); "."
    // for the base itself.
    Path RelativeTo(const Path &base) const;

    static bool IsCurrentDirectoryElement(std::string_view e) { return e == "."; }
    static bool IsParentDirectoryElement(std::string_view e) { return e == ".."; }

    friend bool operator==(const Path &, const Path &) = default;
    friend std::strong_ordering operator<=>(const Path &a, const Path &b);

    // Access tests; all false for a path that does not exist.
    bool Exists() const;
    bool IsDirectory() const;
    bool IsWritable() const;
    bool IsReadableAndWritable() const;
    // Makes the directory with mode 0700; raises FileSystemError on failure.
    void MakeDirectory() const;
    // The time of the last modification; raises FileSystemError when the file cannot be reached.
    Date ModifiedTime() const;
    // The same without the exception: none when the file cannot be reached.
    std::optional<Date> FindModifiedTime() const;

  private:
    bool absolute_ = false;
    std::vector<std::string> elements_;
};

// The process's working directory.
Path CurrentDirectory();
// Makes dir the working directory, remembering the one before; raises FileSystemError.
void PushDirectory(const Path &dir);
// Goes back to the directory before the last PushDirectory.
void PopDirectory();

// Pushes a working directory for the life of the object.
class DirectoryScope {
  public:
    explicit DirectoryScope(const Path &dir) { PushDirectory(dir); }
    ~DirectoryScope() { PopDirectory(); }
    DirectoryScope(const DirectoryScope &) = delete;
    DirectoryScope &operator=(const DirectoryScope &) = delete;
};

} // namespace kit
