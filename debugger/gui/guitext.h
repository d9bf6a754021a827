// Small text helpers of the windowed front end's parsers: bounded copies and the decimal conversion
// the engine's numbers are read with.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace guitext {

// The text cut to at most limit characters.
inline std::string Cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, std::min(limit, text.size())));
}

inline bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The value of the decimal digits at the start of the text, up to the first other character; at
// most 9 digits are read, so the value always fits. 0 without a digit.
inline int Decimal(std::string_view text) {
    int value = 0;
    for (std::size_t i = 0; i < text.size() && i < 9 && IsDigit(text[i]); ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The text without leading blanks.
inline std::string_view SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

// The text without trailing blanks.
inline std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Takes the next blank-separated word from the text (blanks and newlines end a word), leaving the
// rest; an empty word when there is none.
inline std::string_view NextWord(std::string_view &text) {
    std::size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n'))
        ++i;
    std::size_t end = i;
    while (end < text.size() && !IsBlank(text[end]) && text[end] != '\n')
        ++end;
    std::string_view word = text.substr(i, end - i);
    text.remove_prefix(end);
    return word;
}

// The text without any blank.
inline std::string WithoutBlanks(std::string_view text) {
    std::string kept;
    for (char c : text)
        if (!IsBlank(c))
            kept += c;
    return kept;
}

inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != text.npos; }

} // namespace guitext
