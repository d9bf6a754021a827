/*
 * Edits and splits C strings in place, builds new strings for the allocating operations, and
 * quotes text for generated commands. The allocating functions turn their arguments into views, in
 * which a null pointer reads as empty, cut or join those views, and let NewText make the one
 * allocation that the caller then owns. Some of them go on to change that fresh copy in place, so
 * the arguments are left untouched. The quoting functions work on std::string instead, and
 * QuoteCommandWord falls back on QuoteCommandString when a bare word will not do.
 */
#include "support/base/stringops.h"

#include "support/base/fatal.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

std::string_view View(const char *text) { return std::string_view(text ? text : ""); }

// A SafeMalloc'ed NUL-terminated text of the characters of first followed by those of second.
char *NewText(std::string_view first, std::string_view second = {}) {
    auto *text = static_cast<char *>(SafeMalloc(first.size() + second.size() + 1));
    // An empty view may hold a null data pointer, as the default second does, and memcpy must not
    // be given one even for zero bytes.
    if (!first.empty())
        std::memcpy(text, first.data(), first.size());
    if (!second.empty())
        std::memcpy(text + first.size(), second.data(), second.size());
    text[first.size() + second.size()] = '\0';
    return text;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// The position of b in a, or npos when b is empty or does not occur.
std::size_t FindNonEmpty(std::string_view a, std::string_view b) {
    // find would report an empty b at position 0, and StringBefore would then return an empty
    // text. Treating it as absent leaves a whole.
    return b.empty() ? std::string_view::npos : a.find(b);
}

} // namespace

int StringsEqual(const char *a, const char *b) {
    // With at least one text absent, they are equal only when both are; strcmp must not see a null
    // pointer.
    if (!a || !b)
        return !a && !b;
    return std::strcmp(a, b) == 0;
}

void TrimLeadingBlanks(char *text) {
    if (!text)
        return;
    std::size_t skip = std::strspn(text, " ");
    // Source and target overlap, hence memmove; the 1 added takes the terminating NUL along.
    if (skip)
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void TrimTrailingBlanks(char *text) {
    if (!text)
        return;
    for (std::size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n)
        text[n - 1] = '\0';
}

void RemoveBlanks(char *text) {
    if (!text)
        return;
    char *to = text;
    // The write position never passes the read position, so no character is overwritten before it
    // has been read.
    for (const char *from = text; *from; ++from)
        if (*from != ' ')
            *to++ = *from;
    *to = '\0';
}

char *FirstWord(const char *text, int size, char *buffer) {
    if (!buffer || size < 1)
        return nullptr;
    // The zero fill also terminates the text, because the strncpy below writes at most size - 1
    // characters and may add no NUL.
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    if (size < 2 || !text)
        return nullptr;
    std::strncpy(buffer, text, static_cast<std::size_t>(size - 1));
    // Trimming comes after the cut, so leading blanks use up room: "  abc" with size 4 is copied
    // as "  a" and yields "a".
    TrimLeadingBlanks(buffer);
    char *state = nullptr;
    return strtok_r(buffer, " \t", &state);
}

void SplitWords(char *text, int *count, int max, char **words) {
    int n = 0;
    if (text && words && max > 0) {
        char *state = nullptr;
        // One slot is reserved for the closing null pointer. With max 3, "a b c" gives "a" and "b"
        // and a count of 2; the third word is dropped.
        for (char *word = strtok_r(text, " ", &state); word && n < max - 1;
             word = strtok_r(nullptr, " ", &state))
            words[n++] = word;
        words[n] = nullptr;
    }
    if (count)
        *count = n;
}

const char *BaseName(const char *path) {
    if (!path)
        return nullptr;
    const char *slash = std::strrchr(path, '/');
    const char *backslash = std::strrchr(path, '\\');
    const char *last = slash > backslash ? slash : backslash;
    // A path that ends in a separator gives the empty text. The result points into the path and
    // lives only as long as it does.
    return last ? last + 1 : path;
}

char *StringConcat(const char *a, const char *b) { return NewText(View(a), View(b)); }

// Only the first occurrence goes: "abcabc" without "bc" is "aabc". When b does not occur, the
// result is a copy of a.
char *StringRemoveFirst(const char *a, const char *b) {
    std::string_view x = View(a), y = View(b);
    std::size_t at = FindNonEmpty(x, y);
    if (at == std::string_view::npos)
        return NewText(x);
    return NewText(x.substr(0, at), x.substr(at + y.size()));
}

char *StringBefore(const char *a, const char *b) {
    std::string_view x = View(a);
    std::size_t at = FindNonEmpty(x, View(b));
    return NewText(at == std::string_view::npos ? x : x.substr(0, at));
}

// For "key=val" and "=" this gives "val" and StringBefore gives "key". Without an occurrence both
// return all of a.
char *StringAfter(const char *a, const char *b) {
    std::string_view x = View(a), y = View(b);
    std::size_t at = FindNonEmpty(x, y);
    return NewText(at == std::string_view::npos ? x : x.substr(at + y.size()));
}

char *StringLower(const char *a) {
    char *result = NewText(View(a));
    for (char *p = result; *p; ++p)
        if (IsUpper(*p))
            *p = static_cast<char>(*p - 'A' + 'a');
    return result;
}

char *StringSwapCase(const char *a) {
    char *result = NewText(View(a));
    for (char *p = result; *p; ++p) {
        if (IsUpper(*p))
            *p = static_cast<char>(*p - 'A' + 'a');
        else if (IsLower(*p))
            *p = static_cast<char>(*p - 'a' + 'A');
    }
    return result;
}

// "a c" overlaid with "xyz" gives "ayc". The result is no longer than b, so y[i] stays in range.
char *StringOverlay(const char *a, const char *b) {
    std::string_view x = View(a), y = View(b);
    char *result = NewText(x.substr(0, std::min(x.size(), y.size())));
    for (std::size_t i = 0; result[i]; ++i)
        if (result[i] == ' ')
            result[i] = y[i];
    return result;
}

// "abcd" masked with " x x" becomes " b d" and, after trimming, "b d".
char *StringMask(const char *a, const char *b) {
    std::string_view x = View(a), y = View(b);
    char *result = NewText(x.substr(0, std::min(x.size(), y.size())));
    for (std::size_t i = 0; result[i]; ++i)
        if (y[i] == ' ')
            result[i] = ' ';
    TrimLeadingBlanks(result);
    return result;
}

char *StringLeft(const char *a, int n) {
    std::string_view x = View(a);
    // n is tested before the cast, since a negative number would turn into a huge size and select
    // the whole text.
    return NewText(n < 1 ? std::string_view() : x.substr(0, std::min(x.size(), static_cast<std::size_t>(n))));
}

char *StringRight(const char *a, int n) {
    std::string_view x = View(a);
    // The min keeps the start from going below zero: the last 2 of "abcdef" start at 4, and the
    // last 9 start at 0.
    return NewText(n < 1 ? std::string_view()
                         : x.substr(x.size() - std::min(x.size(), static_cast<std::size_t>(n))));
}

std::string QuoteCommandString(std::string_view text) {
    static constexpr std::string_view kControls = "\a\b\t\n\v\f\r";
    static constexpr std::string_view kEscapes = "abtnvfr";
    std::string quoted = "\"";
    for (char c : text) {
        // Unsigned, so that bytes from 0x80 up do not compare as negative and fall under the
        // control-character test; they are copied unchanged.
        auto byte = static_cast<unsigned char>(c);
        // Both tables are in the same order, so the position found in kControls picks the letter
        // in kEscapes.
        std::size_t control = kControls.find(c);
        if (c == '\\' || c == '"') {
            quoted += '\\';
            quoted += c;
        } else if (control != std::string_view::npos) {
            quoted += '\\';
            quoted += kEscapes[control];
        } else if (c == '#' || byte < 0x20 || byte == 0x7F) {
            // Always three digits, so that a digit after it is never read as part of the escape.
            const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                                  static_cast<char>('0' + (byte & 7))};
            // Each digit holds three bits, the first only the top two: '#' is 0x23 and becomes
            // \043. The array has no NUL, hence the explicit size.
            quoted.append(octal, sizeof octal);
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string QuoteCommandWord(std::string_view word) {
    static constexpr std::string_view kBareMarks = "/._-+~:@%=";
    auto bare = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kBareMarks.find(c) != std::string_view::npos;
    };
    // all_of is true for an empty range, so the empty word is tested separately and gets its
    // quotes.
    if (!word.empty() && std::all_of(word.begin(), word.end(), bare))
        return std::string(word);
    return QuoteCommandString(word);
}

std::string InCurrentDirectory(std::string name) { return name.starts_with('-') ? "./" + name : name; }
