// Taking libraries apart: separating a library into its object files (X), writing the object files
// that export a symbol (EX), and replacing the module that defines a symbol by a new ZOBJ file (R).
#include "toolchain/librarian/librarian.h"
#include "toolchain/librarian/outputfiles.h"

#include "support/base/searchpath.h"
#include "toolchain/zobj/zobj.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kProgram = "qp44libr";

// Instruction-set attributes of the two cores that name an extracted file's extension and a
// replacement's type.
constexpr std::int32_t kC2Attributes = 0x0E1E66FF;
constexpr std::int32_t kC1Attributes = 0x10110008;

// The stem of a group's file: the last path component of its origin text up to the first '.', so
// every file lands in the current directory; "nameless" when that leaves nothing.
std::string GroupStem(const std::string &origin) {
    std::size_t slash = origin.find_last_of("/\\");
    std::string stem = origin.substr(slash == std::string::npos ? 0 : slash + 1);
    stem.resize(std::min(stem.size(), stem.find('.')));
    return stem.empty() ? "nameless" : stem;
}

bool Exists(const std::string &name) {
    struct stat info;
    return ::lstat(name.c_str(), &info) == 0;
}

} // namespace

Librarian::InputState Librarian::SaveInput() {
    InputState state{inputfile_, inputsize_, currentfile_, Tell()};
    aiosetstream(input_, nullptr);
    inputfile_ = nullptr;
    nested_ = true; // the next input gets a buffer of its own
    return state;
}

void Librarian::RestoreInput(const InputState &state) {
    DetachInput();
    nested_ = false;
    inputfile_ = state.file;
    inputsize_ = state.size;
    currentfile_ = state.name;
    aiosetstream(input_, inputfile_);
    SeekTo(state.position);
}

void Librarian::WriteGroup(std::int64_t start, std::int64_t end, const std::string &origin, std::int32_t isa,
                           char &extension, bool &outputused) {
    if (isa == kC2Attributes)
        extension = '2';
    else if (isa == kC1Attributes)
        extension = '1';
    std::string suffix = std::string(".zo") + extension;
    std::string stem = GroupStem(origin);

    std::FILE *file = nullptr;
    std::unique_ptr<Output> named; // the -O name of EX, replaced whole
    std::string name;
    if (extract_ && outputgiven_ && !outputused) {
        outputused = true;
        name = outputname_;
        if (information_)
            std::printf("creating %s\n", name.c_str());
        named = std::make_unique<Output>(name, outputbuffer_);
        file = named->file();
    } else {
        name = stem + suffix;
        bool backup = Exists(name);
        if (backup && information_)
            std::printf("%s file already exists, opening backup\n", name.c_str());
        for (;;) {
            if (backup) {
                name = stem + std::to_string(backup_++) + suffix;
                if (information_)
                    std::printf("previous file exists opening %s instead\n", name.c_str());
            } else if (information_) {
                std::printf("creating %s\n", name.c_str());
            }
            // Never over an existing file: a name taken meanwhile moves on to the next number.
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                file = ::fdopen(fd, "wb");
                if (!file)
                    ::close(fd);
                break;
            }
            if (errno != EEXIST)
                break;
            backup = true;
        }
    }
    if (!file)
        Report(AIO_SERIOUS, "Could not open for writing: " + (named ? named->why() : std::string(std::strerror(errno))),
               &name);

    AioHandle *out = nullptr;
    std::int64_t resume = Tell();
    // A file of its own that was not written whole is removed: it was made by this run (never
    // over an existing file), and a fragment must not pass for an extracted member.
    struct Restore {
        Librarian &self;
        AioHandle *&out;
        std::FILE *&file;
        const std::string &name;
        bool owned;
        ~Restore() {
            aioclose(out);
            self.output_ = nullptr;
            if (owned && file) {
                std::fclose(file);
                ::unlink(name.c_str());
            }
        }
    } restore{*this, out, file, name, named == nullptr};
    writingfile_ = name;
    if (aioopenfile(&out, file, nullptr, nullptr, OutputAioReporter, this, nullptr) != AIO_SUCCESS)
        Report(AIO_SERIOUS, "Could not open aio handle: output");
    output_ = out;
    SeekTo(start);
    try {
        CopyBytes(end - start);
    } catch (const Exit &) {
        Report(AIO_INFORMATION, "Previous message related to file", &name);
        throw;
    }
    if (std::fflush(file) != 0 || std::ferror(file))
        Report(AIO_SERIOUS, std::string("Could not write: ") + std::strerror(errno), &name);
    if (!named) {
        aioclose(out);
        out = nullptr;
        std::FILE *written = file;
        file = nullptr;
        if (std::fclose(written) != 0) {
            const int error = errno;
            ::unlink(name.c_str());
            Report(AIO_SERIOUS, std::string("Could not write: ") + std::strerror(error), &name);
        }
    }
    if (named) {
        bool renamefailed = false;
        if (!named->Commit(&renamefailed)) {
            if (renamefailed)
                DirectFailure("Serious-%s- Renaming files %s %s\n", kProgram, named->temporary().c_str(),
                              name.c_str());
            Report(AIO_SERIOUS, "Could not write: " + named->why(), &name);
        }
    }
    SeekTo(resume);
}

void Librarian::SeparateLibrary(const std::string &library) {
    if (information_)
        std::printf(extract_ ? "looking for symbol match in library file.....\n"
                             : "extracting modules from library file.....\n");
    struct Group {
        std::int64_t start = -1;
        std::string origin;
        std::int32_t isa = 0;
        bool matched = false;
        bool versioned = false; // its origin and attributes are known
    };
    Group current;
    std::optional<std::pair<Group, std::int64_t>> pending; // a closed group and its end
    char extension = '1';
    bool outputused = false;
    int groups = 0, found = 0;
    int depth = 0;
    std::int64_t modulestart = 0; // of the current module's LINKABLE or LINKED_UNIT record
    std::int32_t moduleisa = 0;
    bool moduleversioned = false; // the current module has a VERSION record
    bool modulematched = false;   // and exports the symbol of EX

    auto write = [&](const Group &group, std::int64_t end) {
        ++groups;
        if (group.matched)
            ++found;
        if (!extract_ || group.matched)
            WriteGroup(group.start, end, group.origin, group.isa, extension, outputused);
    };

    std::int32_t tag;
    std::int64_t end;
    for (;;) {
        std::int64_t recordstart = Tell();
        if (!ReadRecordHeader(tag, end))
            break;
        switch (tag) {
        case LINKABLE:
        case LINKED_UNIT:
            if (depth == 0) {
                modulestart = recordstart;
                moduleversioned = modulematched = false;
                if (current.start < 0)
                    current.start = recordstart;
            }
            break;
        case START_MODULE:
            if (depth++ == 0)
                moduleisa = ReadInt();
            break;
        case END_MODULE:
            if (depth > 0 && --depth == 0) {
                if (pending) {
                    // A closed group is written once the next group's first module has ended.
                    write(pending->first, pending->second);
                    pending.reset();
                }
                if (!moduleversioned) {
                    // A module without a source name shares it with no other: it closes the group
                    // before it and is a file of its own.
                    if (current.start < modulestart)
                        write(current, modulestart);
                    write(Group{modulestart, {}, moduleisa, modulematched, false}, end);
                    current = Group{};
                } else if (modulematched) {
                    current.matched = true;
                }
            }
            break;
        case VERSION: {
            ReadString();
            std::string origin = ReadString();
            moduleversioned = true;
            if (current.start < 0)
                current.start = recordstart;
            if (!current.versioned || modulestart <= current.start) {
                current.origin = origin;
                current.isa = moduleisa;
                current.versioned = true;
            } else if (origin != current.origin || moduleisa != current.isa) {
                if (pending)
                    write(pending->first, pending->second);
                pending.emplace(current, modulestart);
                current = Group{modulestart, origin, moduleisa, false, true};
            }
            break;
        }
        case SECTION:
        case SYMBOL:
        case SPECIFIC_SYMBOL: {
            if (!extract_)
                break;
            std::int32_t usage;
            if (tag == SECTION) {
                ReadInt();
                usage = ReadInt();
            } else {
                usage = ReadInt();
            }
            std::string name = ReadString();
            if ((usage & ZOBJ_SYMBOL_EXPORTED) && name == *extract_) {
                if (information_)
                    std::printf("symbol %s matched found\n", name.c_str());
                modulematched = true;
            }
            break;
        }
        default:
            break;
        }
        FinishRecord(end);
    }
    std::int64_t libraryend = Tell();
    if (pending)
        write(pending->first, pending->second);
    if (current.start >= 0)
        write(current, libraryend);
    if (extract_)
        std::printf("%s: %d file(s) found which define symbol %s\n", kProgram, found, extract_->c_str());
    else
        std::printf("%s: %d file(s) separated from %s\n", kProgram, groups, library.c_str());
}

std::int32_t Librarian::ExamineReplacement(const std::string &name, std::string &path) {
    if (information_)
        std::printf("Searching for %s for processor type\n", name.c_str());
    InputState library = SaveInput();
    AttachInput(OpenInput(name, "rb", &path), name);
    std::int32_t tag = 0, isa = 0;
    std::int64_t end;
    int status = zobjreadint(input_, &tag, 0);
    if (status == AIO_FAILURE)
        throw Exit{1};
    if (status == AIO_END || (tag != LINKABLE && tag != LINKED_UNIT))
        Report(AIO_SERIOUS, "Bad format: not a ZOBJ file", &currentfile_);
    if (tag != librarykind_)
        Report(AIO_SERIOUS, "Cannot mix linked and linkable files", &currentfile_);
    SeekTo(0);
    while (ReadRecordHeader(tag, end)) {
        if (tag == LIB_INDEX_START)
            Report(AIO_SERIOUS, "Bad format: should not be a library file", &currentfile_);
        if (tag == START_MODULE)
            isa = ReadInt();
        SkipBody(end - Tell());
    }
    RestoreInput(library);
    return isa;
}

std::string Librarian::ReplaceModule(std::size_t library, SplicedLibrary &spliced) {
    const std::string &symbol = *replace_;
    std::string libraryname = files_[library].name;
    if (information_)
        std::printf("..searching file for symbol match.....\n");
    if (!spliced.file())
        Report(AIO_SERIOUS, "Could not open aio handle: temp file");
    if (library + 1 >= files_.size())
        Report(AIO_SERIOUS, "Command line error: missing ZOBJ file");
    std::string replacementname = files_[library + 1].name, replacementpath;
    std::int32_t replacementisa = ExamineReplacement(replacementname, replacementpath);
    inputsread_.Add(replacementpath, "replacement file");
    const char *type = replacementisa == kC2Attributes   ? "C2"
                       : replacementisa == kC1Attributes ? "C1"
                                                         : "UNKNOWN";

    // Find the match, the cut point (after the last module before the matched one) and the resume
    // point (after the matched module and the modules that follow it from the same source and core).
    std::int64_t membersstart = Tell(), cut = membersstart, resume = -1;
    int depth = 0;
    bool matched = false, matchedmodule = false, inrun = false;
    std::string moduleorigin, runorigin;
    std::int32_t moduleisa = 0;
    std::int32_t tag;
    std::int64_t end;
    while (ReadRecordHeader(tag, end)) {
        switch (tag) {
        case START_MODULE:
            if (depth++ == 0) {
                moduleisa = ReadInt();
                moduleorigin.clear();
            }
            break;
        case VERSION:
            ReadString();
            moduleorigin = ReadString();
            break;
        case SECTION:
        case SYMBOL:
        case SPECIFIC_SYMBOL: {
            if (matched || depth == 0)
                break;
            if (tag == SECTION)
                ReadInt();
            ReadInt();
            if (ReadString() == symbol && moduleisa == replacementisa)
                matched = matchedmodule = true;
            break;
        }
        case END_MODULE:
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
        FinishRecord(end);
        if (tag != END_MODULE || depth != 0)
            continue;
        // A top-level module ended.
        if (!matched) {
            cut = Tell();
        } else if (matchedmodule) {
            matchedmodule = false;
            inrun = true;
            runorigin = moduleorigin;
            resume = Tell();
        } else if (inrun && moduleorigin == runorigin && moduleisa == replacementisa) {
            resume = Tell();
        } else {
            break;
        }
    }
    if (!matched || resume < 0)
        Report(AIO_SERIOUS, "no symbol " + symbol + " of " + type + " type to replace", &libraryname);
    if (information_)
        std::printf("%s: symbol %s found in %s\n", kProgram, symbol.c_str(), libraryname.c_str());

    // The spliced copy: the library's header and index and its modules before the cut, all of the
    // replacement, then the library from the resume point on.
    AioHandle *out = nullptr;
    writingfile_ = spliced.path();
    if (aioopenfile(&out, spliced.file(), nullptr, nullptr, OutputAioReporter, this, nullptr) != AIO_SUCCESS)
        Report(AIO_SERIOUS, "Could not open aio handle: temp file");
    struct Closer {
        Librarian &self;
        AioHandle *out;
        ~Closer() {
            aioclose(out);
            self.output_ = nullptr;
        }
    } closer{*this, out};
    output_ = out;
    SeekTo(0);
    CopyBytes(cut);

    InputState saved = SaveInput();
    if (information_) {
        std::printf("Searching for %s for reading\n", replacementname.c_str());
        std::printf("Reading %s ", replacementname.c_str());
        std::printf("..searching replacement ZOBJ file.....\n");
    }
    AttachInput(OpenInput(replacementpath, "rb", nullptr), replacementname);
    int replacementmodules = 0;
    while (ReadRecordHeader(tag, end)) {
        SkipBody(end - Tell());
        if (tag == END_MODULE)
            ++replacementmodules;
    }
    SeekTo(0);
    CopyBytes(inputsize_);
    RestoreInput(saved);

    // The library's modules after the run, counted as they are taken.
    SeekTo(resume);
    int after = 0;
    while (ReadRecordHeader(tag, end)) {
        SkipBody(end - Tell());
        if (tag == END_MODULE)
            ++after;
    }
    SeekTo(resume);
    CopyBytes(inputsize_ - resume);
    if (std::fflush(spliced.file()) != 0 || std::ferror(spliced.file()) || !spliced.Close())
        Report(AIO_SERIOUS, std::string("Could not write: ") + std::strerror(errno), &spliced.path());

    // Every END_MODULE of the spliced copy counts: nothing of it is cut off.
    int beforemodules = 0;
    SeekTo(membersstart);
    while (Tell() < cut && ReadRecordHeader(tag, end)) {
        SkipBody(end - Tell());
        if (tag == END_MODULE)
            ++beforemodules;
    }
    moduletake_ = beforemodules + replacementmodules + after;
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(library) + 1);
    return spliced.path();
}

Librarian::SplicedLibrary::SplicedLibrary() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qp44libr-XXXXXX").string();
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = ::mkstemp(path.data());
    if (fd < 0)
        return;
    path_ = path.data();
    file_ = ::fdopen(fd, "w+b");
    if (!file_)
        ::close(fd);
}
