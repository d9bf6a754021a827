// Interned names: one process-wide table of texts; two names are equal when they are the same entry.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kit {

class Name {
  public:
    Name() = default; // the null name
    explicit Name(std::string_view text);

    bool IsNull() const { return text_ == nullptr; }
    explicit operator bool() const { return text_ != nullptr; }
    // The text; the empty text for the null name.
    const std::string &Text() const;
    const char *CStr() const { return Text().c_str(); }

    friend bool operator==(Name a, Name b) { return a.text_ == b.text_; }
    std::size_t Hash() const { return std::hash<const void *>()(text_); }

  private:
    const std::string *text_ = nullptr;
};

// The interned name of a text; the null name for none.
inline Name Intern(std::string_view text) { return Name(text); }

} // namespace kit

template <> struct std::hash<kit::Name> {
    std::size_t operator()(kit::Name n) const noexcept { return n.Hash(); }
};
