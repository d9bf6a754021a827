// ArgType lists: a flat sequence of words read pair by pair, {ArgType, value}, ended by 0 or by the
// last word. Each word remembers what it holds, so a value of the wrong kind is reported instead of
// being used (a number is never called as a function).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

class GwObject;

class GwArg {
  public:
    enum class Kind : std::uint8_t { kNumber, kText, kObject, kFunction, kNull };

    constexpr GwArg(int number) : kind_(Kind::kNumber), number_(number) {}
    constexpr GwArg(long number) : kind_(Kind::kNumber), number_(static_cast<std::int32_t>(number)) {}
    constexpr GwArg(std::nullptr_t) : kind_(Kind::kNull) {}
    GwArg(const char *text) : kind_(text ? Kind::kText : Kind::kNull), pointer_(text) {}
    // An object or a table (button table, item array, tab stops, colour triple).
    GwArg(const void *object) : kind_(object ? Kind::kObject : Kind::kNull), pointer_(object) {}
    template <class R, class... A>
    GwArg(R (*function)(A...))
        : kind_(function ? Kind::kFunction : Kind::kNull), function_(reinterpret_cast<void (*)()>(function)) {
    }

    Kind kind() const { return kind_; }
    // A null word, or the number 0, stands for no text, object or function.
    bool IsNull() const { return kind_ == Kind::kNull || (kind_ == Kind::kNumber && number_ == 0); }
    std::int32_t Number() const { return kind_ == Kind::kNumber ? number_ : 0; }
    const char *Text() const { return kind_ == Kind::kText ? static_cast<const char *>(pointer_) : nullptr; }
    const void *Pointer() const { return kind_ == Kind::kObject ? pointer_ : nullptr; }
    template <class F> F Function() const {
        return kind_ == Kind::kFunction ? reinterpret_cast<F>(function_) : nullptr;
    }
    // The value as a client-data word, whatever it holds.
    std::intptr_t Word() const;

  private:
    Kind kind_;
    std::int32_t number_ = 0;
    const void *pointer_ = nullptr;
    void (*function_)() = nullptr;
};

using GwArgs = std::span<const GwArg>;
using GwArgList = std::initializer_list<GwArg>;

// What the value of each ArgType holds.
enum class GwValueKind : std::uint8_t { kNone, kNumber, kText, kObject, kFunction, kWord };
struct GwArgTypeInfo {
    int number;
    GwValueKind value;
    const char *meaning;
};
// The one description of every ArgType that the parsers consult; null for an unknown number.
const GwArgTypeInfo *GwArgTypeDescription(int argType);

// Reads an ArgType list for one class: the class's message reports unrecognised numbers and values
// of the wrong kind. The list is never read past its end.
class GwArgReader {
  public:
    GwArgReader(GwArgs args, const char *unrecognisedFormat) : args_(args), format_(unrecognisedFormat) {}
    // The next ArgType; 0 at the end of the list.
    int Next();
    // An ArgType the class does not take: reported, its value left to be read as the next ArgType.
    void Unrecognised(int argType);
    // The value of the ArgType just read (consumed). A value of the wrong kind is reported and
    // answered as a null word; a missing value (the list's last word) is a null word too.
    GwArg Value();
    std::int32_t Number() { return Value().Number(); }
    const char *Text() { return Value().Text(); }
    const void *Pointer() { return Value().Pointer(); }
    template <class F> F Function() { return Value().template Function<F>(); }
    // Skips the value word.
    void Skip();

  private:
    GwArgs args_;
    std::size_t next_ = 0;
    int current_ = 0;
    const char *format_;
};
