// A small regular-expression engine that finds the first part of a text a pattern matches. Its
// stages name its messages: RXPP codes the pattern's metacharacters, MAKEFSM builds a state
// machine from them, RUNFSM runs it with backtracking. Working memory comes from a private arena
// (RXALLOC) that is released after every match.
//
// Patterns: c literal; \c literal c (\a \b \f \n \r \t \v the control characters); . any
// character but newline; [set] [^set] with ranges a-z (either order); ^ first and $ last anchor a
// line; ( ) groups, at most 9 open; | alternatives; * + ? quantify the character, class or group
// before them, preferring fewer repetitions. A * + ? at the very start is literal. Only printable
// characters, blank and tab may appear in a pattern.
#pragma once

#include <cstddef>

// Failure codes and their messages.
inline constexpr int kRxAllocationFailed = 1; // "RXALLOC: allocation failed" and "... uncalled ..."
inline constexpr int kRxUnmatchedClose = 2;   // "MAKEFSM: close brace with no matching open brace"
inline constexpr int kRxExtraOpen = 3;        // "MAKEFSM: extra '(' in regexp"
inline constexpr int kRxTooManyLinks = 4;     // "MAKEFSM: internal error - MAXLINKS exceeded"
inline constexpr int kRxNoOperand = 5;        // "MAKEFSM: operator used without operand (*)" ...
inline constexpr int kRxTooDeep = 6;          // "MAKEFSM: maximum nesting level exceeded"
inline constexpr int kRxStackFull = 7;        // "RUNFSM: number of backtrack positions exceeded STACKSIZE"
inline constexpr int kRxUnprintable = 8;      // "RXPP: unprintable character in regular expression"
inline constexpr int kRxNotReleased = 9;      // "RXALLOC: previously allocated memory not yet rxrelease()d"
inline constexpr int kRxUnknownTest = 10;     // "RUNFSM: internal error - unknown test type encountered"

// The limits of the machine.
inline constexpr int kRxMaxLinks = 6;   // outgoing transitions of one state
inline constexpr int kRxMaxGroups = 9;  // groups open at once
inline constexpr int kRxStackSize = 74; // pending transitions of the backtracking search
inline constexpr std::size_t kRxArenaStep = 1500;

// Returns a pointer to the start of the first (leftmost) match in the text, or none. length
// receives the match's length: 0 when there is no match, -1 after an error. An empty text never
// matches. Every failure releases the working memory and is then reported through the error
// function, which may throw; a later match starts afresh.
const char *match(const char *pattern, const char *text, int *length);

// Receives every failure with its message and code.
using RxErrorFunction = void (*)(const char *message, int code);
// Installs the error function and returns the one it replaces; none restores the default, which
// prints "%s. (Error Code %d)\n" on the standard output.
RxErrorFunction rxseterrorfunction(RxErrorFunction function);

// The allocator functions of the working memory; none restores the C library's.
using RxAllocateFunction = void *(*)(std::size_t size);
using RxReallocateFunction = void *(*)(void *memory, std::size_t size);
using RxFreeFunction = void (*)(void *memory);
void rxsetallocator(RxAllocateFunction allocate, RxReallocateFunction reallocate, RxFreeFunction free);

// The arena: rxreserve starts it with 1,500 bytes (1 on success, 0 after a reported failure: the
// arena is already in use, or no memory); rxalloc hands out n bytes, 8-byte aligned, growing the
// arena by 1,500 bytes at a time without moving what it handed out before (none after a reported
// failure, which also releases the arena); rxrelease frees it all.
int rxreserve();
void *rxalloc(std::size_t n);
void rxrelease();
