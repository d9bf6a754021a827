// qp44list, the multi-format file lister: finds each file along the search path, decides its kind,
// checks the kind against the options, prints the kind when asked and hands the file to the lister
// of its kind.
#pragma once

#include "support/base/replacefile.h"
#include "toolchain/aio/aio.h"
#include "toolchain/zobj/optlib.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The options record: filled by the option parse, read by the listers.
struct ListerOptions {
    bool hexcode = false;                 // C
    bool libraryindex = false;            // N
    bool allsymbols = false;              // A
    bool disassemblecode = false;         // ZC
    bool moduleinfo = false;              // M
    bool externalnames = false;           // E
    bool externalrefs = false;            // X
    bool disassemblefile = false;         // ZD
    bool fulldecode = false;              // T
    bool quantum = false;                 // ZT
    bool wide = false;                    // ZW
    bool sectionnames = false;            // S
    std::optional<std::string> reference; // R
    std::optional<std::string> start;     // ZS
    std::optional<std::string> end;       // ZE
    std::optional<std::string> origin;    // ZO
    int decodervariant = 0;               // 0 the C2/C4 set, 1 the C1 set, 2 the further C1-based set
    std::optional<std::string> extra;     // ZX
    bool nodemangle = false;              // ZDDM
};

// Accepted-kinds bits of the file-kind rows.
inline constexpr unsigned kAcceptText = 0x80;
inline constexpr unsigned kAcceptBinary = 0x100;
inline constexpr unsigned kAcceptEmpty = 0x400;
inline constexpr unsigned kAcceptZobj = 0x1004;
inline constexpr unsigned kAcceptDebug = 0x2000;
inline constexpr unsigned kAcceptAll = 0x3FFF;

// The lister of each kind: input handle, output handle, options record; AIO_SUCCESS or the failing
// status.
using KindLister = int (*)(AioHandle *in, AioHandle *out, ListerOptions *options);

// The ZOBJ record listings.
int listzobj(AioHandle *in, AioHandle *out, ListerOptions *options);
// The hex dump, or with ZD the code dump, of a range of the file.
int dumpfile(AioHandle *in, AioHandle *out, ListerOptions *options);
// What a valid ROM hex image tells: the boot block (heap, stack and static words converted from
// their byte orders), the lowest address and the code size.
struct RomHexResult {
    unsigned char bootblock[56];
    std::uint32_t heapsize, heapbase, stacksize, stackbase, staticsize, staticbase;
    std::uint32_t minimum;
    std::int64_t codesize;
};
// A ROM hex image: kind 0 detects, 1 lists a C1 image, 2 a C4 image. The kind (1 or 2) when the
// image is valid, 0 when the file is no such image, -1 on failure. With an output handle the
// report is printed, and with disassemble the bootstrap code after it.
int listromhex(AioHandle *in, AioHandle *out, int kind, int disassemble, RomHexResult *result);

// The text lister: copies printable and white-space bytes; any other byte fails without a message.
int listtext(AioHandle *in, AioHandle *out, ListerOptions *options);

// Text detection over at most kTextProbe bytes from the start, with the "C" locale's classes; the
// input is rewound. 1 text, 0 not text, -1 when the input could not be read or rewound.
inline constexpr int kTextProbe = 10240;
int istextfile(AioHandle *in);

// One row of the file-kind table.
struct FileKind {
    int (*detect)(AioHandle *in); // 1 yes, 0 no, -1 failure
    const char *name;
    KindLister lister; // none: nothing to list
    unsigned accept;
    bool zobj; // accepting it sets the ZOBJ-input mark
};
// The eleven rows, in the order they are tried.
extern const FileKind kFileKinds[11];

// Decides the kind of the file on the input handle: the row index, or -1 when row 1's or row 2's
// detector failed. Rows 3 to 8 run with the handle's error function silenced.
int detectfilekind(AioHandle *in);

class Lister {
  public:
    Lister();
    ~Lister();
    Lister(const Lister &) = delete;
    Lister &operator=(const Lister &) = delete;

    // The whole run: the exit status.
    int Run(int argc, const char *const *argv);

  private:
    struct Exit {
        int status;
    };
    // Joins text and detail (at most 160 characters), reports it through the error handle; a
    // severity of Error or above ends the run with status 1.
    void Report(int severity, const char *text, const char *detail = nullptr, const char *file = nullptr);
    static void Reporter(int severity, const char *message, void *userdata);
    // The output handle's failures name the -O file (else the file being listed).
    static void OutputReporter(int severity, const char *message, void *userdata);
    void PrintUsage();
    void PrintVersion();
    void PrintZHelp();
    int EndOfOptions();
    int ListingOption(unsigned flags, unsigned mask);
    void BuildTable();
    void CheckPositions();
    void RefuseOutputOverInput();
    void ListFile(const std::string &name);
    void Finish();

    ListerOptions options_;
    // Run state.
    unsigned acceptword_ = 0;
    unsigned flags_ = 0;
    unsigned mask_ = 0;
    int listingoptions_ = 0;
    int optionshandled_ = 0;
    bool bannerprinted_ = false;
    bool versionprinted_ = false;
    // The default options of the environment are being parsed: the files may still come from the
    // command line, so no usage page yet.
    bool environment_ = false;
    bool zobjinput_ = false;
    bool printkind_ = false; // W
    bool hexdump_ = false;   // H
    std::optional<std::string> outputname_;
    std::vector<std::string> inputs_;

    std::vector<OptionRecord> table_;
    AioHandle *errorhandle_ = nullptr;
    AioHandle *output_ = nullptr;
    AioHandle *input_ = nullptr;
    std::FILE *outputfile_ = nullptr;
    // The -O file, written beside the one it replaces and put in its place only when complete.
    std::unique_ptr<ReplacingFile> replacing_;
    AioBoundedSeek bounded_;
    std::string currentfile_;
    std::vector<char> outputbuffer_;
    std::vector<char> inputbuffer_;
};
