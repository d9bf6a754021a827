/*
 * Drives the lister from the command line. Options come first from the environment variable and
 * then from the arguments, both through one table of callbacks that fill options_, inputs_ and the
 * accept flags. Run then opens the handles and passes each input to ListFile, which detects its
 * kind, checks it against acceptword_ and calls a lister. Report throws Exit for errors, and Run
 * turns that into the exit status. Finish, reached only without an Exit, commits a replacement
 * output file.
 */
#include "toolchain/lister/lister.h"

#include "support/base/inputfiles.h"
#include "support/base/replacefile.h"
#include "support/base/searchpath.h"
#include "toolchain/lister/dumps.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

namespace {

const char *const kProgram = "qp44list";
const char *const kTitle = "Multi-format file lister";
const char *const kVersion = "6.03.00";
const char *const kVariable = "QP44LISTARG";
// The build stamp of the version line.
const char *const kBuildTime = __TIME__;
const char *const kBuildDate = __DATE__;

// Sizes both buffer vectors and is also the length given to setvbuf, so the two must stay the
// same.
constexpr std::size_t kBufferSize = 10240;
constexpr std::size_t kReportJoin = 160;

// The help pairs of the usage text, printed two to a line.
const char *const kHelp[][2] = {
    {"A", "(ZOBJ) all symbol information"},
    {"C", "(ZOBJ and nif) print code in hex"},
    {"E", "(ZOBJ) print external names"},
    {"H", "display file in hex"},
    {"I", "print information"},
    {"L", "(ZOBJ) specify search path"},
    {"M", "(ZOBJ) module information"},
    {"N", "(ZOBJ LIB) print library index"},
    {"O", "specify an output file"},
    {"R", "(ZOBJ LIB) specify reference"},
    {"T", "fully decode file"},
    {"W", "print file type (default)"},
    {"X", "(ZOBJ) print external references"},
    {"S", "(LIB) print module section names"},
};

// Two characters, a name padded to three and at most 34 of help fill the 39 columns; shorter text
// is padded so that the second column lines up. Names longer than three characters would cost the
// help text its end.
std::string HelpColumn(const char *name, const char *help) {
    char column[64];
    std::snprintf(column, sizeof column, " -%-3s%.34s", name, help); // as typed: a minus sign leads
    std::string text = column;
    text.resize(39, ' ');
    return text;
}

} // namespace

Lister::Lister() : outputbuffer_(kBufferSize), inputbuffer_(kBufferSize) { BuildTable(); }

Lister::~Lister() {
    // After an Exit the input and output handles may still be open. Finish and Run set the members
    // they have closed to null, so no handle is closed twice.
    aioclose(input_);
    aioclose(output_);
    aioclose(errorhandle_);
}

// Does not return for errors, and callers count on that: ListFile goes straight on to use the
// stream after reporting a failed open. Text and detail are cut to 160 characters together, so
// after "Cannot open file: " 142 are left for the detail; the file name travels separately and is
// not cut here.
void Lister::Report(int severity, const char *text, const char *detail, const char *file) {
    std::string message = text != nullptr ? text : "";
    if (detail != nullptr)
        message += detail;
    if (message.size() > kReportJoin)
        message.resize(kReportJoin);
    // The joined text is an argument, never a format.
    aiomessagef(errorhandle_, severity, kProgram, file != nullptr ? file : nullptr, -1, "%s",
                message.c_str());
    if (severity >= AIO_ERROR)
        throw Exit{1};
}

// The error function of the input and output handles: prints the report naming the current file.
void Lister::Reporter(int severity, const char *message, void *userdata) {
    // The handles were opened with this Lister as their user data. Unlike Report this does not
    // throw: the failed call still returns its status, and the caller decides to end the run.
    auto *self = static_cast<Lister *>(userdata);
    const char *file = self->currentfile_.empty() ? nullptr : self->currentfile_.c_str();
    aiomessagef(self->errorhandle_, severity, kProgram, file, -1, "%s", message);
}

void Lister::OutputReporter(int severity, const char *message, void *userdata) {
    auto *self = static_cast<Lister *>(userdata);
    // Without an output option the listing goes to standard output, which has no name to report,
    // so the message names the current input instead.
    if (!self->outputname_) {
        Reporter(severity, message, userdata);
        return;
    }
    aiomessagef(self->errorhandle_, severity, kProgram, self->outputname_->c_str(), -1, "%s", message);
}

void Lister::PrintVersion() {
    std::printf("%s Version %s (%s %s) %s\n", kTitle, kVersion, kBuildTime, kBuildDate, "(Linux)");
}

void Lister::PrintUsage() {
    // The usage can be asked for from several callbacks; the flag prints it once, and EndOfOptions
    // also looks at it.
    if (bannerprinted_)
        return;
    bannerprinted_ = true;
    std::printf("%s : %s\n", kProgram, kTitle);
    PrintVersion();
    std::printf("\nUsage: %s {option} {filename}\n\nOptions:\n\n", kProgram);
    // Takes the entries two at a time and stops before an unpaired one, so kHelp needs an even
    // number of entries to be shown whole.
    for (std::size_t i = 0; i + 1 < std::size(kHelp); i += 2) {
        std::string line =
            HelpColumn(kHelp[i][0], kHelp[i][1]) + HelpColumn(kHelp[i + 1][0], kHelp[i + 1][1]);
        std::printf("%s\n", line.c_str());
    }
    std::printf("\n Default options may be placed in the environment variable %s\n", kVariable);
}

void Lister::PrintZHelp() {
    PrintUsage();
    std::printf("\n");
    std::printf("   -%s\t\tdisplay at a quantum level.\n", "ZT");
    std::printf("   -%s\t\t[ZOBJ FORMAT] disassemble file.\n", "ZD");
    std::printf("   -%s\t\t[ZOBJ and nif FORMAT] disassemble code.\n", "ZC");
    std::printf("   -%s\t\t[ZOBJ FORMAT] wide output for external names and references.\n", "ZW");
    std::printf("   -%s <n>\t[DIS/HEX] decode from position, with -%s.\n", "ZS", "ZD");
    std::printf("   -%s <n>\t[DIS/HEX] decode to position, with -%s\n", "ZE", "ZD");
    std::printf("   -%s <n>\t[DIS/HEX] origin, with -%s\n", "ZO", "ZD");
    std::printf("   -%s <str>\tprovide extra unspecifed option string\n", "ZX");
    std::printf("   -%s \tdisable name demangling\n", "ZDDM");
    std::printf("\nOptions beginning with Z are unsupported and reserved for internal use.\n");
}

// Flags and masks pile up separately, and EndOfOptions lets the masks win, so the order of options
// does not matter. T alone accepts 0x3FFF; T with A gives 0x3FFF without 0x2FFB, which is 0x1004;
// adding N narrows that to 0x1000.
int Lister::ListingOption(unsigned flags, unsigned mask) {
    ++listingoptions_;
    flags_ |= flags;
    mask_ |= mask;
    return 1;
}

int Lister::EndOfOptions() {
    acceptword_ = flags_ & ~mask_;
    if (inputs_.empty()) {
        if (!environment_ && !versionprinted_ && !bannerprinted_)
            PrintUsage();
    } else if (listingoptions_ == 0) {
        // Files without a listing option get the default: whatever the kind, print its name. A
        // listing option from the environment variable counts too and turns this default off.
        acceptword_ = kAcceptAll;
        printkind_ = true;
    }
    return 1;
}

// The callbacks keep this Lister's address, so the object must stay where it was built: a copied
// or moved table would still act on the old one.
void Lister::BuildTable() {
    // A listing option: sets its field, counts, and widens or narrows the accepted kinds.
    auto listing = [this](bool ListerOptions::*field, unsigned flags, unsigned mask) {
        // The captures are copies because the callback outlives this call; references to the
        // parameters would dangle.
        return [this, field, flags, mask](OptionText) {
            ++optionshandled_;
            if (field != nullptr)
                options_.*field = true;
            return ListingOption(flags, mask);
        };
    };
    // Neither these flags nor the text options below count as listing options, so given alone they
    // leave the default of printing the file kind in force.
    auto flag = [this](bool ListerOptions::*field) {
        return [this, field](OptionText) {
            ++optionshandled_;
            options_.*field = true;
            return 1;
        };
    };
    auto text = [this](std::optional<std::string> ListerOptions::*field) {
        return [this, field](OptionText value) {
            ++optionshandled_;
            // A repeated option replaces the earlier text, so the command line, parsed second,
            // overrides the environment variable. Whether a position is a number is checked later,
            // in CheckPositions.
            options_.*field = std::move(value);
            return 1;
        };
    };
    // Every name that is a prefix of another stands after it, since the first match decides.
    table_ = {
        {"A", OPT_FLAG, listing(&ListerOptions::allsymbols, 0x1004, 0x2FFB)},
        {"C", OPT_FLAG,
         [this](OptionText) {
             ++optionshandled_;
             // Full decoding is switched on as well, because without it ListFile calls the listers
             // of ZOBJ kinds only.
             options_.hexcode = options_.fulldecode = true;
             return ListingOption(0x1004, 0x2FFB);
         }},
        {"E", OPT_FLAG, listing(&ListerOptions::externalnames, 0x1004, 0x2FFB)},
        {"H", OPT_FLAG,
         [this](OptionText) {
             ++optionshandled_;
             hexdump_ = true;
             return ListingOption(0x3FFF, 0);
         }},
        {"I", OPT_FLAG,
         [this](OptionText) {
             ++optionshandled_;
             // Printed once even when both the environment variable and the command line ask for
             // it.
             if (!versionprinted_)
                 PrintVersion();
             versionprinted_ = true;
             return 1;
         }},
        {"L", OPT_VALUE,
         [this](OptionText directory) {
             ++optionshandled_;
             AddSearchDirectoryPath(directory->c_str());
             return 1;
         }},
        {"M", OPT_FLAG, listing(&ListerOptions::moduleinfo, 0x1004, 0x2FFB)},
        {"N", OPT_FLAG, listing(&ListerOptions::libraryindex, 0x1000, 0x2FFF)},
        {"O", OPT_VALUE,
         [this](OptionText file) {
             ++optionshandled_;
             outputname_ = std::move(file);
             return 1;
         }},
        {"R", OPT_VALUE,
         [this](OptionText name) {
             ++optionshandled_;
             options_.reference = std::move(name);
             return ListingOption(0x1000, 0x2FFF);
         }},
        {"S", OPT_FLAG, listing(&ListerOptions::sectionnames, 0x1000, 0x2FFF)},
        {"T", OPT_FLAG, listing(&ListerOptions::fulldecode, 0x3FFF, 0)},
        {"W", OPT_FLAG,
         [this](OptionText) {
             ++optionshandled_;
             printkind_ = true;
             return ListingOption(0x3FFF, 0);
         }},
        {"X", OPT_FLAG, listing(&ListerOptions::externalrefs, 0x1004, 0x2FFB)},
        {"ZC", OPT_FLAG,
         [this](OptionText) {
             ++optionshandled_;
             options_.disassemblecode = options_.fulldecode = true;
             return ListingOption(0x1004, 0x2FFB);
         }},
        {"ZDDM", OPT_FLAG, flag(&ListerOptions::nodemangle)},
        {"ZD", OPT_FLAG, listing(&ListerOptions::disassemblefile, 0x3FFF, 0)},
        {"ZE", OPT_VALUE, text(&ListerOptions::end)},
        {"ZO", OPT_VALUE, text(&ListerOptions::origin)},
        {"ZS", OPT_VALUE, text(&ListerOptions::start)},
        {"ZT", OPT_FLAG,
         [this](OptionText) {
             ++optionshandled_;
             options_.quantum = options_.fulldecode = true;
             return ListingOption(0x3FFF, 0);
         }},
        {"ZW", OPT_FLAG, flag(&ListerOptions::wide)},
        {"ZX", OPT_VALUE, text(&ListerOptions::extra)},
        {"Z", OPT_FLAG,
         [this](OptionText) {
             // The help appears only when this is the first option handled, counting those from
             // the environment variable; the count goes up either way.
             if (optionshandled_++ == 0)
                 PrintZHelp();
             return 1;
         }},
        {nullptr, OPT_WORD,
         [this](OptionText word) {
             try {
                 // Names are only collected here. They are opened after parsing, so options that
                 // follow a file name still apply to it.
                 inputs_.push_back(std::move(*word));
             } catch (const std::bad_alloc &) {
                 // Report throws Exit out of the parser, so the word is not silently lost.
                 Report(AIO_SERIOUS, "Cannot allocate space");
             }
             return 1;
         }},
        {nullptr, OPT_UNKNOWN,
         [this](OptionText word) {
             Report(AIO_SERIOUS, "Parsing command line ", word->c_str());
             return 2;
         }},
        {nullptr, OPT_NO_WORDS,
         [this](OptionText) {
             PrintUsage();
             return 1;
         }},
        {nullptr, OPT_SYNTAX_ERROR,
         [this](OptionText bad) {
             Report(AIO_SERIOUS, "Parsing command line ", bad->c_str());
             return 2;
         }},
        {nullptr, OPT_NOT_SET, [](OptionText) { return 1; }},
        {nullptr, OPT_FILE_ERROR,
         [this](OptionText text) {
             const OptionFileFailure failure = splitoptionfilefailure(text.value_or(""));
             Report(AIO_SERIOUS, "Cannot open file: ", failure.why.c_str(), failure.name.c_str());
             return 2;
         }},
        {nullptr, OPT_OUT_OF_MEMORY,
         [this](OptionText) {
             Report(AIO_SERIOUS, "Cannot allocate space");
             return 2;
         }},
        {nullptr, OPT_END, [this](OptionText) { return EndOfOptions(); }},
    };
}

int Lister::Run(int argc, const char *const *argv) {
    // Opened before anything else because Report writes through it; a failure here can only be
    // told with printf.
    if (aioopenfile(&errorhandle_, stdout, nullptr, nullptr, nullptr, nullptr, nullptr) != AIO_SUCCESS) {
        std::printf("Fatal-%s- Cannot open abstract i/o handle  error output\n", kProgram);
        return 1;
    }
    int status = 0;
    try {
        // Set up before parsing, since the L option adds directories to the search path.
        InitSearchPath();
        environment_ = true;
        int result = optenvoptions(kVariable, table_.data());
        environment_ = false;
        // The arguments are parsed only when the environment variable went through. The program
        // name is skipped, and an argc of 0 gives an empty list.
        if (result == 0)
            result = optparseargs(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), table_.data());
        // Result 1 has not been reported by the callbacks and is reported here; those that return
        // 2 call Report first.
        if (result == 1)
            Report(AIO_SERIOUS, "Parsing command line ");
        if (result == 0 && !inputs_.empty()) {
            // Positions and the clash between output and inputs are checked before the output is
            // opened, so a mistake there creates no output.
            CheckPositions();
            if (outputname_) {
                RefuseOutputOverInput();
                replacing_ = std::make_unique<ReplacingFile>(*outputname_, ReplaceRule::kBuildOutput);
                outputfile_ = replacing_->file();
                if (outputfile_ == nullptr)
                    Report(AIO_SERIOUS, "Cannot open file: ", replacing_->why().c_str(), outputname_->c_str());
                // setvbuf has to come before any other operation on the stream, and the buffer
                // must live as long as the stream uses it, which is why it is a member.
                if (std::setvbuf(outputfile_, outputbuffer_.data(), _IOFBF, kBufferSize) != 0)
                    Report(AIO_FATAL, "Cannot set file buffer", nullptr, outputname_->c_str());
            } else {
                outputfile_ = stdout;
            }
            if (aioopenfile(&output_, outputfile_, nullptr, nullptr, OutputReporter, this, nullptr) != AIO_SUCCESS)
                Report(AIO_SERIOUS, "Cannot open abstract i/o handle ", "output");
            bounded_.seek = aioboundedseekhook;
            // One input handle serves all files: it is opened without a stream, and ListFile
            // attaches one file after another.
            if (aioopenfile(&input_, nullptr, nullptr, nullptr, Reporter, this, &bounded_) != AIO_SUCCESS)
                Report(AIO_SERIOUS, "Cannot open abstract i/o handle ", "input");
            for (const std::string &name : inputs_)
                ListFile(name);
        }
        Finish();
    } catch (const Exit &exit) {
        // Finish was skipped if the Exit came earlier, so a partly written listing is not
        // committed over the output file.
        status = exit.status;
    }
    std::fflush(stdout);
    if (aioclose(errorhandle_) != AIO_SUCCESS) {
        std::printf("Fatal-%s- Cannot close abstract i/o handle  error output\n", kProgram);
        status = 1;
    }
    // Cleared so that the destructor does not close the handle again.
    errorhandle_ = nullptr;
    std::fflush(stdout);
    return status;
}

// The ZS, ZE and ZO texts must be numbers.
void Lister::CheckPositions() {
    // dumpfile parses the same texts again for each file. The value is dropped here; this pass
    // exists to refuse a bad number before any file is opened.
    for (const auto *text : {&options_.start, &options_.end, &options_.origin}) {
        long value = 0;
        if (*text && !parseposition(**text, &value))
            Report(AIO_SERIOUS, "Parsing command line ", (*text)->c_str());
    }
}

// Writing the listing over one of the files it lists (or a response file that named them) would
// lose that file before it is read: an output that is the same file as an input is refused.
void Lister::RefuseOutputOverInput() {
    InputFiles inputs;
    for (const std::string &name : inputs_) {
        std::string path;
        // Found through the same search path as in ListFile, so the path compared is that of the
        // file which will be read, not just the name as typed.
        std::FILE *file = OpenOnSearchPath(name.c_str(), "rb", &path);
        // A file that cannot be opened is passed over here; ListFile reports it when its turn
        // comes.
        if (file == nullptr)
            continue;
        std::fclose(file);
        inputs.Add(path, "input file");
    }
    if (std::string why = inputs.Refusal(*outputname_); !why.empty())
        Report(AIO_SERIOUS, "Cannot open file: ", why.c_str(), outputname_->c_str());
}

void Lister::ListFile(const std::string &name) {
    std::string path;
    std::string why;
    std::FILE *file = OpenOnSearchPath(name.c_str(), "rb", &path, &why);
    if (file == nullptr)
        Report(AIO_SERIOUS, "Cannot open file: ", why.c_str(), name.c_str());
    // The stream is closed on every path out of here.
    struct Closer {
        // A reference to the local variable, so setting that to null after a checked close keeps
        // the destructor from closing the stream twice. The handle is detached in either case and
        // is not left pointing at a closed stream.
        std::FILE *&file;
        AioHandle *input;
        ~Closer() {
            if (file != nullptr)
                std::fclose(file);
            aiosetstream(input, nullptr);
        }
    } closer{file, input_};
    // Done before the first read, as setvbuf requires. The files can share one buffer because a
    // stream is closed before the next is opened.
    if (std::setvbuf(file, inputbuffer_.data(), _IOFBF, kBufferSize) != 0)
        Report(AIO_FATAL, "Cannot set file buffer", nullptr, name.c_str());
    aiosetstream(input_, file);
    // Forgets the previous file's size, which would otherwise give wrong answers in DetectEmpty
    // and a wrong default end in dumpfile.
    bounded_.filesize = -1;
    // Set before detection so that Reporter names this file if the first probes fail.
    currentfile_ = name;

    int row = detectfilekind(input_);
    if (row < 0)
        throw Exit{1};
    const FileKind &kind = kFileKinds[row];
    // One common bit is enough. After option A the accept word is 0x1004, and a kind with neither
    // of those bits is refused before anything is printed for it.
    if ((acceptword_ & kind.accept) == 0)
        Report(AIO_SERIOUS, "Input type invalid with command line options", nullptr, name.c_str());
    zobjinput_ = kind.zobj;
    // Shows the path where the file was found, which can differ from the name that was typed.
    if (printkind_ && aioprintf(output_, nullptr, "%-40s  %s\n", path.c_str(), kind.name) != AIO_SUCCESS)
        throw Exit{1};
    if (listingoptions_ > 0) {
        bool dump = hexdump_ || options_.disassemblefile;
        // A dump request overrides the kind's own lister. Otherwise a ZOBJ kind is listed for any
        // listing option and other kinds only with full decoding; a null lister, as for an empty
        // file, lists nothing and is no error.
        KindLister lister = dump ? dumpfile : (zobjinput_ || options_.fulldecode) ? kind.lister : nullptr;
        if (lister != nullptr && lister(input_, output_, &options_) != AIO_SUCCESS)
            throw Exit{1};
    }
    // Closed by hand to see the result. The variable is cleared before the check because Report
    // throws, and Closer runs on the way out.
    int closed = std::fclose(file);
    file = nullptr;
    zobjinput_ = false;
    if (closed != 0)
        Report(AIO_SERIOUS, "Cannot close file", nullptr, name.c_str());
}

void Lister::Finish() {
    // Messages from closing the handles belong to no particular input file.
    currentfile_.clear();
    // Both handles are closed and cleared before either result is looked at, so the throw in
    // Report leaves nothing for the destructor to close a second time.
    int in = aioclose(input_);
    input_ = nullptr;
    int out = aioclose(output_);
    output_ = nullptr;
    if (in != AIO_SUCCESS || out != AIO_SUCCESS)
        Report(AIO_SERIOUS, "Cannot close abstract i/o handle ");
    // Comes after the output handle is closed, so the listing is complete when it is committed.
    // The stream belongs to replacing_, hence the pointer is dropped first.
    if (replacing_) {
        outputfile_ = nullptr;
        // The system's reason ("No space left on device") is said with the refusal.
        if (!replacing_->Commit())
            Report(AIO_SERIOUS, "Cannot close file: ", replacing_->why().c_str(), outputname_->c_str());
        replacing_.reset();
    }
}
