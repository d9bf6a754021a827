// qp44libr, the librarian: combines ZOBJ objects (or linked units) and libraries into one library
// whose index lists the symbols its modules export, sorted; separates a library into its modules,
// extracts the module that defines a symbol and replaces a module.
#pragma once

#include "support/base/inputfiles.h"
#include "toolchain/aio/aio.h"
#include "toolchain/zobj/optlib.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One symbol of the index being built.
struct IndexEntry {
    std::int32_t bodysize = 0;     // of the INDEX_ENTRY body it will be written as
    std::int64_t moduleoffset = 0; // of the defining module's start in the output, before the index
    std::int32_t isa = 0;          // instruction-set attributes
    std::int32_t mode = 0;         // mode attributes
    std::int32_t language = 0;
    std::string descriptor;     // bytes; empty for none
    bool hasdescriptor = false; // a DESCRIPTOR record was taken
    std::string name;
    bool origin = false;         // the usage has ORI
    bool common = false;         // a COM symbol was seen earlier in the same input file
    std::string moduleorigin;    // the origin text of the module's VERSION record
    int file = 0;                // index of the input file it came from
    bool reported = false;       // used by the duplicate check
    std::int32_t recordsize = 0; // of the whole INDEX_ENTRY record
    std::int32_t id = 0;         // in its module
    bool defined = false;
    std::int64_t specific = -1; // the extra integer of a SPECIFIC_SYMBOL, -1 for other entries
    int level = 0;              // the module level that numbered its id
};

// Sets the entry's body and record sizes from its fields.
void sizeindexentry(IndexEntry &entry);

// The index order: origin entries first, then names byte by byte (a prefix first), then entries
// whose mode attributes have 0x800, then more 1 bits over both attribute words, then the larger
// instruction-set attributes and the larger mode attributes. Negative when a comes first, positive
// when b does, 0 when they are equal.
int compareindexentries(const IndexEntry &a, const IndexEntry &b);

// A duplicate warning: the entry the warning is about (the earlier one) and its text.
using DuplicateReport = std::function<void(const IndexEntry &about, const std::string &message)>;

// Sorts the entries stably by compareindexentries and checks each pair of equal neighbours once:
// two exported definitions of one name are warned about (the file names come from files).
void sortindexentries(std::vector<IndexEntry> &entries, const std::vector<std::string> &files,
                      const DuplicateReport &report);

// The default output name: the first input's name without its directory and suffix, and ".lib".
// Empty when the input's name has no stem.
std::string defaultlibraryname(const std::string &input);

class Librarian {
  public:
    // Reports go to the stream given (the standard error stream for the program).
    explicit Librarian(std::FILE *reports = stderr);
    ~Librarian();
    Librarian(const Librarian &) = delete;
    Librarian &operator=(const Librarian &) = delete;

    // The whole run: the exit status.
    int Run(int argc, const char *const *argv);

  private:
    struct Exit {
        int status;
    };
    struct FileEntry {
        std::string name;
        int line = 0;
        std::vector<std::string> texts; // one empty text for names from the command line
        // After the first pass: where the second pass reads the file (a library whose module was
        // replaced is read from its spliced copy), and how many modules it takes (-1: all).
        std::string path;
        int take = -1;
    };
    // The records of a library from after its index: what separating and replacing look for.
    struct ModuleScan;
    // The library a replacement is spliced into, written to a private temporary file.
    class SplicedLibrary;
    class Output;

    // Reports through the error handle ("Severity-qp44libr-<file>- text"); Error and above end
    // the run with status 1.
    void Report(int severity, const std::string &message, const std::string *file = nullptr);
    static void AioReporter(int severity, const char *message, void *userdata);
    // The error function of the output handles: the report names the file being written
    // (writingfile_), not the input being copied into it.
    static void OutputAioReporter(int severity, const char *message, void *userdata);
    // A direct message on the standard error stream that ends the run with status 1 (the indirect
    // files' commands, which run inside the command language).
    [[noreturn]] void CommandFailure(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // The same outside the command language: the run unwinds (removing its temporary files).
    [[noreturn]] void DirectFailure(const char *format, ...) __attribute__((format(printf, 2, 3)));

    void BuildTable();
    int EndOfOptions();
    void PrintVersion();
    void PrintUsage();
    void PrintHidden();
    void ListFiles();
    void RunIndirectFile(const std::string &name);
    static void FileCommand(std::intptr_t self);
    static void OptionsCommand(std::intptr_t self);
    void Options();

    // Building the library.
    void MakeLibrary();
    std::FILE *OpenInput(const std::string &name, const char *mode, std::string *path);
    void AttachInput(std::FILE *file, const std::string &name);
    void DetachInput();
    void ScanModules(std::int64_t base, int file, int takemodules);
    void CopyModules(const std::string &path, int takemodules);
    // Copies count bytes from the input's position to the output handle.
    void CopyBytes(std::int64_t count);
    // Skips the records through LIB_INDEX_END, the current record being LIB_INDEX_START.
    void SkipIndex(std::int32_t tag, std::int64_t end);

    // Separating (X) and extracting (EX): writes the library's groups of modules to files.
    void SeparateLibrary(const std::string &library);
    void WriteGroup(std::int64_t start, std::int64_t end, const std::string &origin, std::int32_t isa,
                    char &extension, bool &outputused);
    // Replacing (R): splices the replacement that follows the library entry in the file list into
    // a copy of the library, removes the replacement's entry and answers the copy's path.
    std::string ReplaceModule(std::size_t library, SplicedLibrary &spliced);
    // The instruction-set attributes of the replacement's last START_MODULE.
    std::int32_t ExamineReplacement(const std::string &name, std::string &path);
    // Makes another file the input for a while; the previous one is put back by RestoreInput.
    struct InputState {
        std::FILE *file;
        std::int64_t size;
        std::string name;
        std::int64_t position;
    };
    InputState SaveInput();
    void RestoreInput(const InputState &state);
    void WriteIndex(std::vector<IndexEntry> &entries, std::int64_t total);

    // Reading records of the input.
    std::int32_t ReadInt();
    std::string ReadString();
    std::int64_t Tell();
    void SeekTo(std::int64_t position);
    void SkipBody(std::int64_t length);
    // Moves past the end of a record whose fields have been read: reading beyond the end is a
    // serious format error; what is left of the record is skipped.
    void FinishRecord(std::int64_t end);
    void SkipExpression(std::int64_t end);
    void Check(int status);
    // Reads a record's tag and length; false at the clean end of the input. end receives the
    // position after its body, checked against the file's size.
    bool ReadRecordHeader(std::int32_t &tag, std::int64_t &end);

    // Settings.
    std::string outputname_;
    bool outputgiven_ = false;
    bool information_ = false;           // I
    bool debug_ = false;                 // Z
    bool nodescriptors_ = false;         // ZND
    bool separate_ = false;              // X
    std::optional<std::string> extract_; // EX
    std::optional<std::string> replace_; // R
    bool indirectfailed_ = false;
    int librarykind_ = 0;
    int moduletotal_ = 0;
    bool versionprinted_ = false;
    bool usageprinted_ = false;
    bool languagestarted_ = false;
    int moduletake_ = 0;       // modules of the library a replacement was spliced into
    int backup_ = 1;           // the next number tried for a name that is taken
    std::string indirectfile_; // the indirect file being run
    // The files the run reads (inputs, the replacement object, indirect and option files): the
    // library is never written over one of them. A library rebuilt with R is read from its private
    // copy and is no input here: writing it in its own place is what R does.
    InputFiles inputsread_;
    // Stops with "Could not open for writing: it is the same file as ..." when the output named
    // with -O is one of the files read so far.
    void RefuseOutputOverInput();

    std::vector<FileEntry> files_;
    std::vector<OptionRecord> table_;

    // The run's handles and files.
    std::FILE *reports_;
    AioHandle *errorhandle_ = nullptr;
    AioHandle *input_ = nullptr;
    AioHandle *output_ = nullptr;
    std::FILE *inputfile_ = nullptr;
    std::int64_t inputsize_ = 0;
    std::string currentfile_;
    std::string writingfile_; // the file the output handle writes
    std::vector<char> inputbuffer_;
    std::vector<char> nestedbuffer_; // of a file read while another input is set aside
    bool nested_ = false;
    std::vector<char> outputbuffer_;

    // The index being built.
    std::vector<IndexEntry> entries_;
    std::int64_t indexsize_ = 0;
};
