// Small string operations: in place on a caller's buffer, and allocating ones behind the command
// language's string operators. Case handling is C-locale ASCII.
#pragma once

#include <string>
#include <string_view>

// 1 when both texts are equal byte for byte or both are absent; 0 otherwise.
int StringsEqual(const char *a, const char *b);

// In place. Blanks are ' ' only.
void TrimLeadingBlanks(char *text);
void TrimTrailingBlanks(char *text);
void RemoveBlanks(char *text);

// Zeroes size bytes of buffer; when size is 2 or more copies at most size - 1 characters of the
// text into it, removes the leading blanks and returns the first blank- or tab-delimited word
// (inside the buffer). None when size is below 2 or there is no word.
char *FirstWord(const char *text, int size, char *buffer);

// Splits the text in place at blanks (runs of blanks count as one) into at most max - 1 words;
// words receives pointers to them followed by an empty pointer, count their number.
void SplitWords(char *text, int *count, int max, char **words);

// The part of the path after its last '/' or '\', or the whole path when it has neither.
const char *BaseName(const char *path);
inline char *BaseName(char *path) { return const_cast<char *>(BaseName(static_cast<const char *>(path))); }

// Allocating operations (SafeMalloc: the caller frees the result with free()). An absent text
// counts as the empty text.
char *StringConcat(const char *a, const char *b);      // a followed by b
char *StringRemoveFirst(const char *a, const char *b); // a without the first occurrence of b
char *StringBefore(const char *a, const char *b);      // a before the first occurrence of b
char *StringAfter(const char *a, const char *b);       // a after the first occurrence of b
char *StringLower(const char *a);
char *StringSwapCase(const char *a);
// Position by position over the shorter length: b's character where a has a blank, else a's.
char *StringOverlay(const char *a, const char *b);
// Position by position over the shorter length: a's character where b has a non-blank, else a
// blank; then the leading blanks are removed.
char *StringMask(const char *a, const char *b);
char *StringLeft(const char *a, int n);  // the first min(length, n) characters
char *StringRight(const char *a, int n); // the last min(length, n) characters

// A text written into generated command text as one double-quoted string that the command
// language reads back as exactly this text: '\\' and '"' are escaped, the control characters that
// have a named escape become \n, \t, \r, \a, \b, \f, \v, every other control character and every
// '#' (two of which would start a comment anywhere on a line) become three-digit octal escapes.
std::string QuoteCommandString(std::string_view text);

// A word written into generated command text (an include line, a session file, a script) so that
// the command language reads it back as exactly this one word: bare when it holds only letters,
// digits and / . _ - + ~ : @ % =, otherwise quoted as QuoteCommandString does. The empty word
// becomes "".
std::string QuoteCommandWord(std::string_view word);

// A relative file name given to a tool as an argument: a name that begins with '-' is given as "./"
// and the name, so that no tool can read it as one of its options.
std::string InCurrentDirectory(std::string name);
