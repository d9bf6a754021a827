/*
 * Drives a librarian run from option parsing to the call that makes the library. Run opens the
 * error handle, then feeds the environment variable and the command line through one option table,
 * whose handlers fill the file list, the output name and the flags. Indirect files run through a
 * command language, where the file and options commands write to those same fields, so limits such
 * as a single extract symbol hold across all sources. Failures normally travel to Run as an Exit
 * exception; those inside the command language end the process instead.
 */
#include "toolchain/librarian/librarian.h"

#include "support/base/searchpath.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"
#include "support/cl/toolhooks.h"

#include <cstdarg>
#include <cstdlib>
#include <new>

namespace {

const char *const kProgram = "qp44libr";
const char *const kTitle = "Librarian";
const char *const kVersion = "3.44";
const char *const kDate = "Sep 21 2001";
// Carries its own parentheses, so the version formats print it with a bare %s.
const char *const kHost = "(Linux)";
const char *const kVariable = "QP44LIBRARG";

constexpr std::size_t kBufferSize = 10240;

} // namespace

// The table's handlers capture this object and references to its members, so the table is valid
// only for this object at this address.
Librarian::Librarian(std::FILE *reports)
    : reports_(reports), inputbuffer_(kBufferSize), nestedbuffer_(kBufferSize), outputbuffer_(kBufferSize) {
    BuildTable();
}

// The error handle closes last because the error functions of the other handles write through it.
Librarian::~Librarian() {
    DetachInput();
    aioclose(input_);
    aioclose(errorhandle_);
}

// Returns for severities below AIO_ERROR and otherwise leaves by Exit, which Run turns into the
// status. RunIndirectFile depends on the throw: without it, a failed open would go on to fclose
// with a null file.
void Librarian::Report(int severity, const std::string &message, const std::string *file) {
    std::fflush(stdout); // the progress lines stand before the report
    // The message is an argument, never a format.
    aiomessagef(errorhandle_, severity, kProgram, file ? file->c_str() : nullptr, -1, "%s", message.c_str());
    if (severity >= AIO_ERROR)
        throw Exit{1};
}

// The error function of the input and output handles. The operation that failed answers its
// failure, and the caller ends the run.
void Librarian::AioReporter(int severity, const char *message, void *userdata) {
    auto *self = static_cast<Librarian *>(userdata);
    const char *file = self->currentfile_.empty() ? nullptr : self->currentfile_.c_str();
    std::fflush(stdout);
    aiomessagef(self->errorhandle_, severity, kProgram, file, -1, "Aio failed: %s", message);
}

// Differs from AioReporter in the file it names: the one being written rather than the current
// input.
void Librarian::OutputAioReporter(int severity, const char *message, void *userdata) {
    auto *self = static_cast<Librarian *>(userdata);
    std::fflush(stdout);
    aiomessagef(self->errorhandle_, severity, kProgram, self->writingfile_.c_str(), -1, "Aio failed: %s", message);
}

// Does not return, so callers go straight on without a return of their own. std::exit unwinds no
// stack, and Run's catch blocks and final flush are not reached.
void Librarian::CommandFailure(const char *format, ...) {
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stdout);
    std::fflush(stderr);
    // Inside the command language: the process ends here, before any output file exists.
    std::exit(1);
}

// The counterpart for code outside the command language: the stack unwinds to Run, which flushes
// stderr and returns 1.
void Librarian::DirectFailure(const char *format, ...) {
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    throw Exit{1};
}

void Librarian::PrintVersion() { std::printf("%s Version %s (%s) %s\n", kTitle, kVersion, kDate, kHost); }

void Librarian::PrintUsage() {
    // Set even when the text was printed before, because EndOfOptions tests this flag to decide
    // whether usage is still due.
    information_ = true;
    if (usageprinted_)
        return;
    usageprinted_ = true;
    std::printf("%s : %s\n", kProgram, kTitle);
    PrintVersion();
    std::printf("Copyright (c) 1996-2001\n");
    std::printf("\n");
    std::printf("Usage: %s {option} filename\n\nOptions:\n\n", kProgram);
    std::printf("   -%s{filename}\t        specify an indirect file.\n", "F");
    std::printf("   -%s\t\t        print information.\n", "I");
    std::printf("   -%s{filename}\t        specify an output file.\n", "O");
    std::printf("   -%s{path}\t        specify a search path.\n", "L");
    std::printf("   -%s{symbol}\t        extract object file which defines symbol.\n", "EX");
    std::printf("   -%s{symbol}\t        replace .lib object file with {symbol}, with ZOBJ file\n", "R");
    std::printf("   -%s\t\t        separate library into its constituent object files.\n", "X");
    std::printf("\n");
    std::printf("   Default options may be placed in the environment variable %s\n", kVariable);
}

void Librarian::PrintHidden() {
    std::printf("\n");
    std::printf("   -%s\t\tdebug\n", "Z");
    std::printf("   -%s\t\tno descriptors in index.\n", "ZND");
    std::printf("\n  Options beginning with Z are unsupported and for QV use only\n");
}

// Usage appears only when nothing was asked for: no file, no information request and no failed
// indirect file, which has already printed its own message.
int Librarian::EndOfOptions() {
    if (files_.empty() && !information_ && !indirectfailed_) {
        PrintUsage();
        if (debug_)
            PrintHidden();
    }
    return 1;
}

void Librarian::BuildTable() {
    // The return value only matters if Report comes back, which it does not for severities that
    // throw.
    auto commandlineerror = [this](OptionText word) {
        Report(AIO_SERIOUS, "Command line error: " + word.value_or(""));
        return 2;
    };
    // Builds a handler that accepts its option a single time. The optional is a member taken by
    // reference, so it outlives this call, and it is not reset between the two parsing passes: EX
    // in the environment variable and again on the command line is an error. A missing value is
    // stored as an empty string and still counts as given.
    auto once = [this](std::optional<std::string> &place, const char *what) {
        return [this, &place, what](OptionText value) {
            if (place)
                Report(AIO_SERIOUS, std::string("Command line error: ") + what);
            place = value.value_or("");
            return 1;
        };
    };
    // Names that are a prefix of another stand after it (ZND before Z), since the first match decides.
    table_ = {
        {"O", OPT_VALUE,
         [this](OptionText file) {
             // A later O replaces an earlier one here, so the command line overrides the
             // environment variable. The options command is stricter and refuses a second name.
             outputname_ = file.value_or("");
             outputgiven_ = true;
             return 1;
         }},
        {"L", OPT_VALUE,
         [](OptionText path) {
             AddSearchDirectoryPath(path.value_or("").c_str());
             return 1;
         }},
        {"F", OPT_VALUE,
         [this](OptionText file) {
             // The file runs as soon as the parser reaches the option, so its names take their
             // place among the words: a.o, then F with a list, then b.o puts the listed names
             // between the two.
             RunIndirectFile(file.value_or(""));
             return 1;
         }},
        {"I", OPT_FLAG,
         [this](OptionText) {
             if (!versionprinted_)
                 PrintVersion();
             versionprinted_ = true;
             information_ = true;
             return 1;
         }},
        {"ZND", OPT_FLAG,
         [this](OptionText) {
             nodescriptors_ = true;
             return 1;
         }},
        {"Z", OPT_FLAG,
         [this](OptionText) {
             debug_ = true;
             return 1;
         }},
        {"EX", OPT_VALUE, once(extract_, "only one EX{symbol} option allowed")},
        {"R", OPT_VALUE, once(replace_, "only one R{symbol} option allowed")},
        {"X", OPT_FLAG,
         [this](OptionText) {
             separate_ = true;
             return 1;
         }},
        {nullptr, OPT_WORD,
         [this](OptionText word) {
             // A plain word carries one text where FileCommand gives none, a difference that shows
             // in ListFiles.
             files_.push_back({word.value_or(""), 0, {std::string()}, {}, -1});
             return 1;
         }},
        {nullptr, OPT_NO_WORDS,
         [this](OptionText) {
             PrintUsage();
             return 1;
         }},
        {nullptr, OPT_UNKNOWN, commandlineerror},
        {nullptr, OPT_SYNTAX_ERROR, commandlineerror},
        {nullptr, OPT_NOT_SET, [](OptionText) { return 1; }},
        {nullptr, OPT_FILE_ERROR,
         [this](OptionText text) {
             const OptionFileFailure failure = splitoptionfilefailure(text.value_or(""));
             Report(AIO_SERIOUS, "Could not open for reading: " + failure.why, &failure.name);
             return 2;
         }},
        {nullptr, OPT_OUT_OF_MEMORY, [](OptionText) -> int { throw std::bad_alloc(); }},
        {nullptr, OPT_END, [this](OptionText) { return EndOfOptions(); }},
    };
}

void Librarian::RunIndirectFile(const std::string &name) {
    if (information_)
        std::printf("Searching for indirect file %s for reading\n", name.c_str());
    std::string path;
    std::string why;
    std::FILE *file = OpenOnSearchPath(name.c_str(), "r", &path, &why);
    if (!file)
        Report(AIO_SERIOUS, "Could not open for reading: " + why, &name);
    // Opened just to find the path and to learn early whether the file can be read; the include
    // command below works from the path.
    std::fclose(file);
    // The command language is started on first use and once per object. The two command names are
    // removed before being bound to this object, whose pointer comes back to the handlers as an
    // integer.
    if (!languagestarted_) {
        languagestarted_ = true;
        clinit(ConsoleStandardOutputHook, ConsoleMoreInput, nullptr);
        clremovecommand("file");
        clremovecommand("options");
        claddusercommand("file", FileCommand, "load file names onto file list",
                         reinterpret_cast<std::intptr_t>(this));
        claddusercommand("options", OptionsCommand, "provide extra command line options",
                         reinterpret_cast<std::intptr_t>(this));
    }
    inputsread_.Add(path, "indirect file");
    // Kept so that the earlier name returns once the include ends; the commands use indirectfile_
    // in their messages.
    std::string outer = indirectfile_;
    indirectfile_ = path;
    std::string text = "include " + QuoteCommandWord(path) + "\n";
    if (!clexecute(text.c_str(), nullptr)) {
        std::fflush(stdout);
        std::fprintf(stderr, "Serious-%s-File %s not processed\n", kProgram, path.c_str());
        // No exception here: the remaining options are still parsed and a library may still be
        // made, but Run returns 1 in the end.
        indirectfailed_ = true;
    }
    indirectfile_ = outer;
}

// Arguments count from 1. The names join the same list as command line words, in the order
// written.
void Librarian::FileCommand(std::intptr_t self) {
    auto *librarian = reinterpret_cast<Librarian *>(self);
    std::int32_t count = clargcount();
    if (count == 0)
        librarian->CommandFailure("Serious-%s-No arguments in %s\n", kProgram,
                                  librarian->indirectfile_.c_str());
    for (std::int32_t i = 1; i <= count; ++i)
        librarian->files_.push_back({clargstring(i), 0, {}, {}, -1});
}

void Librarian::OptionsCommand(std::intptr_t self) { reinterpret_cast<Librarian *>(self)->Options(); }

// Reads options as whole words, unlike the table, where a value is attached: "-O a.lib" works
// here, but "-Oa.lib" is an invalid option. Letters must be all upper or all lower case, so "-Ex"
// is refused.
void Librarian::Options() {
    std::int32_t count = clargcount();
    if (count == 0)
        CommandFailure("Serious-%s-No arguments in %s\n", kProgram, indirectfile_.c_str());
    for (std::int32_t i = 1; i <= count; ++i) {
        std::string word = clargstring(i);
        auto is = [&](const char *upper, const char *lower) { return word == upper || word == lower; };
        // The value of an option: the next word.
        auto value = [&]() -> std::string {
            if (i == count)
                CommandFailure("Serious-%s-Invalid option %s\n", kProgram, word.c_str());
            return clargstring(++i);
        };
        if (is("-F", "-f")) {
            std::string name = value();
            if (information_)
                std::printf("Searching for file %s for reading\n", name.c_str());
            std::string path;
            std::string why;
            std::FILE *file = OpenOnSearchPath(name.c_str(), "r", &path, &why);
            if (!file)
                CommandFailure("Serious-%s- problems reading file %s: %s\n", kProgram, name.c_str(), why.c_str());
            std::fclose(file);
            inputsread_.Add(path, "indirect file");
            // The file's commands run now, before the rest of the running file; a failure in
            // them is a failure of the running file.
            std::string text = "include " + QuoteCommandWord(path) + "\n";
            // The message goes in as an argument so that a percent sign in it is not taken as a
            // format, and a null message becomes an empty one.
            if (!clexecute(text.c_str(), nullptr))
                clraise("%s", cllasterrormessage() ? cllasterrormessage() : "");
        } else if (is("-I", "-i")) {
            if (!versionprinted_)
                std::printf("%s Version %s %s\n", kTitle, kVersion, kHost);
            versionprinted_ = true;
            information_ = true;
        } else if (is("-O", "-o")) {
            std::string name = value();
            // Any name already stored counts, including one from the command line or the
            // environment variable.
            if (!outputname_.empty())
                CommandFailure("Serious-%s- multiple output files specified\n", kProgram);
            outputname_ = name;
            outputgiven_ = true;
        } else if (is("-L", "-l")) {
            AddSearchDirectoryPath(value().c_str());
        } else if (is("-EX", "-ex")) {
            std::string symbol = value();
            if (extract_)
                CommandFailure("Serious-%s- only one EX{symbol} option allowed", kProgram);
            extract_ = symbol;
        } else if (is("-R", "-r")) {
            std::string symbol = value();
            if (replace_)
                CommandFailure("Serious-%s- only one R{symbol} option allowed", kProgram);
            replace_ = symbol;
        } else if (is("-X", "-x")) {
            separate_ = true;
        } else {
            CommandFailure("Serious-%s-Invalid option %s\n", kProgram, word.c_str());
        }
    }
}

// Run calls this in debug mode after all options are read, so names from indirect files appear in
// their final order.
void Librarian::ListFiles() {
    for (const FileEntry &entry : files_) {
        std::printf("%-25s %-4d ", entry.name.c_str(), entry.line);
        for (const std::string &text : entry.texts)
            std::printf("'%s' ", text.c_str());
        std::printf("\n");
    }
    std::printf("%s\n", std::string(80, '-').c_str());
}

int Librarian::Run(int argc, const char *const *argv) {
    // Must come first, since Report writes through this handle. If it cannot be opened, plain
    // printf is the only way left to say so.
    if (aioopenfile(&errorhandle_, reports_, nullptr, nullptr, nullptr, nullptr, nullptr) != AIO_SUCCESS) {
        std::printf("%s-Could not open aio handleerror reporting\n", kProgram);
        return 1;
    }
    int status = 0;
    try {
        InitSearchPath();
        // An argc of 0 is allowed for: there is then no program name to skip and the word count
        // stays 0.
        int count = argc > 0 ? argc - 1 : 0;
        const char *const *words = argv + (argc > 0 ? 1 : 0);
        // The environment goes first so that command line options can replace its settings. A
        // nonzero result skips the command line altogether.
        int result = optenvoptions(kVariable, table_.data());
        if (result == 0)
            result = optparseargs(count, words, table_.data());
        // Result 1 is a failure. Other nonzero results make no library, yet leave the status at 0
        // unless an indirect file failed.
        if (result == 1)
            throw Exit{1};
        if (result == 0 && !files_.empty()) {
            // Without a given name the first file decides: "obj/main.o" yields "main.lib". A name
            // such as "obj/" yields nothing, and the first command line word is tried instead.
            if (outputname_.empty())
                outputname_ = defaultlibraryname(files_.front().name);
            if (outputname_.empty() && count > 0)
                outputname_ = defaultlibraryname(words[0]);
            if (debug_)
                ListFiles();
            MakeLibrary();
        }
        if (indirectfailed_)
            status = 1; // a file that was not processed is no success
    } catch (const Exit &exit) {
        // Exit and bad_alloc are turned into a status here; other exceptions pass on to the
        // caller.
        status = exit.status;
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fprintf(stderr, "ERROR: %s: OUT OF MEMORY\n", kProgram);
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
