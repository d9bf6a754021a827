// The image reader of linked units (.lku): the module head, then the sections one by one with their
// load text and the entry point. Separate from the debug-information database, which reads the
// debug files; this reader never raises: a format error sets its err flag, a read failure its ok flag.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The head of a linked unit.
struct LkuHeader {
    std::uint32_t instructionSet = 0;
    std::uint32_t mode = 0;
    std::uint32_t language = 0;
    bool hasTool = false;
    std::string tool; // the last VERSION record's tool text
    bool hasComment = false;
    std::string comment; // the last COMMENT with a non-zero print flag
    std::string originName;
    std::uint32_t originFlags = 0;
};

inline constexpr char kLkuNotValid[] = "<not valid for section type>";

// One SECTION record with what follows it.
struct LkuSection {
    std::uint32_t flags = 0;
    std::uint32_t symbolFlags = 0;
    std::string name;
    std::uint32_t address = 0;
    std::uint32_t loadPoint = 0;
    std::uint32_t size = 0; // zero-filled sections
    std::uint32_t entrySymbolFlags = 0;
    std::string entrySymbolName = kLkuNotValid;
    std::uint32_t entryId = 0;
    std::uint32_t entryAddress = 0;
    std::uint32_t mainId = 0;
    bool hasLoadText = false;
    std::vector<unsigned char> loadText;
};

// An open image and the reader's state.
class LkuStream {
  public:
    ~LkuStream();
    std::FILE *file = nullptr;
    long size = 0;                // bytes in the file
    bool end = false;             // END_MODULE met between sections
    bool entryFound = false;      // the entry point has been read
    std::int32_t pendingTag = -1; // a SECTION or END_MODULE tag that ended the previous section
};

// Opens the name along the search path; none when it cannot be opened, with the reason in `why`
// when given (only a regular file is opened).
std::unique_ptr<LkuStream> lkuopen(const char *name, std::string *why = nullptr);
void lkuclose(std::unique_ptr<LkuStream> stream);

// A ZOBJ number of the stream; *ok becomes 0 on a failure (end of file, 254, 255 255).
std::uint32_t lkureadnumber(LkuStream &stream, int *ok);
// Reads a number and moves that many bytes forward (not past the end of the file).
void lkuskip(LkuStream &stream, int *ok);
// A counted string (its length through length); none on a failure. The length is checked against
// the bytes left before anything is allocated.
std::unique_ptr<std::string> lkureadstring(LkuStream &stream, std::uint32_t *length, int *ok);

// The head; *err becomes 1 on a format error. Always returns a header.
std::unique_ptr<LkuHeader> lkureadheader(LkuStream &stream, int *err);
// The next section, or none at the end (or on an error before a SECTION record, with *err set).
std::unique_ptr<LkuSection> lkureadsection(LkuStream &stream, int *err);
inline void lkufreeheader(std::unique_ptr<LkuHeader>) {}
inline void lkufreesection(std::unique_ptr<LkuSection>) {}

// The kind tests.
inline bool lkuiscode(const LkuSection &s) { return s.flags == 6; }
inline bool lkuisfirst(const LkuSection &s) { return s.flags == 2; }
inline bool lkuiszeroed(const LkuSection &s) { return s.flags == 0x33; }
inline bool lkuisconstant(const LkuSection &s) { return s.flags == 0x42; }
inline bool lkuisend(const LkuSection &s) { return s.flags == 10; }
inline bool lkuisdata(const LkuSection &s) { return s.flags == 3; }
