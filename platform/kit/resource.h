// Resource dictionaries: typed values under interned names, kept in the order they were added, and
// the text format in which they are stored.
//
// The format: a file is a dictionary; each entry is one line "key" = value, the key a quoted text.
// Values: "text" (string), name "text", 12 (integer), 'c' (character), true or false, strings ["a", "b"],
// ints [1, 2], a dictionary { ... } and a list of dictionaries dicts [ { ... }, ... ]. Texts use the
// escapes \" \\ \n \r \t and \xHH. The writer puts every entry on its own line, indented by four
// blanks per level, so that writing back what was read gives the same bytes.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/path.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit {

class ResValue;

class ResDict {
  public:
    ResDict();
    ResDict(const ResDict &);
    ResDict(ResDict &&) noexcept;
    ResDict &operator=(const ResDict &);
    ResDict &operator=(ResDict &&) noexcept;
    ~ResDict();

    size_t Size() const { return keys_.size(); }
    Name KeyAt(size_t i) const { return keys_[i]; }
    const ResValue &ValueAt(size_t i) const;
    ResValue &ValueAt(size_t i);

    bool Has(Name key) const { return IndexOf(key) >= 0; }
    bool Has(std::string_view key) const { return Has(Name(key)); }
    // The entry, or null when there is none.
    const ResValue *Find(Name key) const;
    ResValue *Find(Name key);
    // The entry; MissingResourceError when there is none.
    const ResValue &Get(Name key) const;
    ResValue &Get(Name key);
    // Replaces the entry or adds it at the end.
    ResValue &Set(Name key, ResValue value);
    // Removes the entry; false when there was none.
    bool Remove(Name key);

    // Typed reads: MissingResourceError for a missing entry, BadArgumentError for another type.
    const std::string &GetString(std::string_view key) const;
    Name GetName(std::string_view key) const; // a name or a string entry
    int32_t GetInteger(std::string_view key) const;
    char GetCharacter(std::string_view key) const;
    bool GetBoolean(std::string_view key) const;
    const std::vector<std::string> &GetStrings(std::string_view key) const;
    const std::vector<int32_t> &GetIntegers(std::string_view key) const;
    const std::vector<ResDict> &GetDicts(std::string_view key) const;
    std::vector<ResDict> &GetDicts(std::string_view key);
    const ResDict &GetDict(std::string_view key) const;
    ResDict &GetDict(std::string_view key);

    // Presence-tested reads: null when the entry is missing or of another type.
    const std::string *FindString(std::string_view key) const;
    const int32_t *FindInteger(std::string_view key) const;
    const char *FindCharacter(std::string_view key) const;
    const bool *FindBoolean(std::string_view key) const;
    const std::vector<std::string> *FindStrings(std::string_view key) const;
    const std::vector<int32_t> *FindIntegers(std::string_view key) const;
    const std::vector<ResDict> *FindDicts(std::string_view key) const;
    const ResDict *FindDict(std::string_view key) const;
    ResDict *FindDict(std::string_view key);

    // The dictionary under key, made empty at the end when missing.
    ResDict &EnsureDict(std::string_view key);

    friend bool operator==(const ResDict &, const ResDict &);

  private:
    long IndexOf(Name key) const;

    std::vector<Name> keys_;
    std::vector<ResValue> values_;
};

// A name entry, told apart from a string entry.
struct ResName {
    Name name;
    friend bool operator==(const ResName &, const ResName &) = default;
};

class ResValue {
  public:
    using Variant = std::variant<std::string, ResName, int32_t, char, bool, std::vector<std::string>,
                                 std::vector<int32_t>, ResDict, std::vector<ResDict>>;

    ResValue() : v_(std::string()) {}
    ResValue(std::string s) : v_(std::move(s)) {}
    ResValue(const char *s) : v_(std::string(s)) {}
    ResValue(Name n) : v_(ResName{n}) {}
    ResValue(int32_t i) : v_(i) {}
    ResValue(char c) : v_(c) {}
    ResValue(bool b) : v_(b) {}
    ResValue(std::vector<std::string> l) : v_(std::move(l)) {}
    ResValue(std::vector<int32_t> l) : v_(std::move(l)) {}
    ResValue(ResDict d) : v_(std::move(d)) {}
    ResValue(std::vector<ResDict> l) : v_(std::move(l)) {}

    template <class T> bool Is() const { return std::holds_alternative<T>(v_); }
    template <class T> const T *If() const { return std::get_if<T>(&v_); }
    template <class T> T *If() { return std::get_if<T>(&v_); }
    const Variant &Get() const { return v_; }

    friend bool operator==(const ResValue &, const ResValue &) = default;

  private:
    Variant v_;
};

// Reads a resource file; ResourceFormatError names the file and line of the first fault,
// FileSystemError tells why the file could not be read.
ResDict ReadResourceFile(const Path &path);
// Parses resource text; name is used in error messages.
ResDict ParseResourceText(std::string_view text, const std::string &name);

// What a reader expects of the entries of a text: given an entry's path (its key and the keys of the
// dictionaries around it, outermost first; a dictionary of a dicts [...] list stands as the name "#")
// and its value, the fault to report at the entry's line, or an empty text when the entry is sound.
using ResEntryCheck = std::function<std::string(std::span<const Name> path, const ResValue &value)>;
// Parses resource text and checks each entry once it is read (inner entries before the dictionary
// holding them): the first entry the check refuses is a ResourceFormatError at that entry's line.
ResDict ParseResourceText(std::string_view text, const std::string &name, const ResEntryCheck &check);
// The text form of a dictionary, as written to a file.
std::string FormatResourceText(const ResDict &dict);
// Writes a resource file anew.
void WriteResourceFile(const Path &path, const ResDict &dict);

} // namespace kit
