// Building a library: the first pass reads every input's modules and collects the exported symbols,
// the index is sorted and written, and the second pass copies the inputs' modules after it.
#include "toolchain/librarian/librarian.h"
#include "toolchain/librarian/outputfiles.h"

#include "support/base/replacefile.h"
#include "support/base/searchpath.h"
#include "toolchain/zobj/zobj.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Serves both as the block size for copying and as the limit below which SkipBody reads instead of
// seeking.
constexpr std::int64_t kBufferSize = 10240;
// Longest module origin text, in characters, that is kept from a VERSION record.
constexpr std::size_t kOriginKept = 79;

bool IsOriginLanguage(std::int32_t language) { return language == OCCAM || language == OCCAM_HARNESS; }

// An origin descriptor begins with the ZOBJ integers -1 and 0.
bool IsOriginDescriptor(std::int32_t language, const std::string &descriptor) {
    // The size is tested before the bytes are looked at, and the first byte is compared as
    // unsigned because plain char may be signed.
    return IsOriginLanguage(language) && descriptor.size() >= 3 &&
           static_cast<unsigned char>(descriptor[0]) == 255 && descriptor[1] == 0 && descriptor[2] == 0;
}

} // namespace

void Librarian::Check(int status) {
    if (status != AIO_SUCCESS)
        throw Exit{1}; // reported by the handle's error function
}

std::int32_t Librarian::ReadInt() {
    std::int32_t value = 0;
    Check(zobjreadint(input_, &value, 1));
    return value;
}

std::string Librarian::ReadString() {
    std::int32_t length = 0;
    char *text = nullptr;
    Check(zobjreadstring(input_, &length, &text, 1));
    // Built from the length, so null bytes inside the text are kept. The block is one byte longer
    // than the text, which aiofree has to be told.
    std::string result(text, static_cast<std::size_t>(length));
    aiofree(input_, text, static_cast<std::size_t>(length) + 1);
    return result;
}

std::int64_t Librarian::Tell() {
    long position = 0;
    Check(aiotell(input_, &position));
    return position;
}

void Librarian::SeekTo(std::int64_t position) {
    Check(aioseek(input_, static_cast<long>(position), SEEK_SET));
}

void Librarian::SkipBody(std::int64_t length) {
    int status;
    // A body of 10239 bytes is read into the scratch buffer, one of 10240 is passed over by a
    // seek.
    if (length < kBufferSize) {
        char scratch[kBufferSize];
        void *place = scratch;
        status = aioreadblock(input_, &place, 1, static_cast<std::size_t>(length), nullptr, 0, 1);
    } else {
        status = aioseek(input_, static_cast<long>(length), SEEK_CUR);
    }
    if (status != AIO_SUCCESS) {
        // The handle has already reported the error itself; this adds the file it belongs to.
        Report(AIO_INFORMATION, "Previous message related to file", &currentfile_);
        throw Exit{1};
    }
}

// Moves to the end of a record whose fields may have been read only in part. Standing beyond the
// end means that the fields did not fit the stated length.
void Librarian::FinishRecord(std::int64_t end) {
    std::int64_t position = Tell();
    if (position > end)
        Report(AIO_SERIOUS, "Bad format: record shorter than its fields", &currentfile_);
    if (position < end)
        SkipBody(end - position);
}

bool Librarian::ReadRecordHeader(std::int32_t &tag, std::int64_t &end) {
    int status = zobjreadint(input_, &tag, 0);
    // The end of the file is accepted only here, before a tag. Inside a record it goes through
    // Check and ends the run.
    if (status == AIO_END)
        return false;
    Check(status);
    std::int32_t length = ReadInt();
    std::int64_t start = Tell();
    // Keeps end within the file, so later skips can rely on it. For example, a body that starts at
    // position 12 with length 30 gives end 42 and needs a file of at least 42 bytes.
    if (length < 0 || length > inputsize_ - start)
        Report(AIO_SERIOUS, "Bad format: record length runs past the end of the file", &currentfile_);
    end = start + length;
    return true;
}

// Skips one expression: a kind and its operands. The pending operands are counted, not recursed
// into, so a damaged file cannot exhaust the stack.
void Librarian::SkipExpression(std::int64_t end) {
    // For a sum of two literals the count goes from 1 to 0, rises to 2 at the operator, and falls
    // back to 0 after the operands.
    std::int64_t pending = 1;
    while (pending-- > 0) {
        // Each operand must begin inside the record, so operators that keep raising the count
        // still stop at its end.
        if (Tell() >= end)
            Report(AIO_SERIOUS, "Bad format: unknown expression type", &currentfile_);
        std::int32_t kind = ReadInt();
        switch (kind) {
        case ZOBJ_EXPR_LITERAL:
        case ZOBJ_EXPR_SV:
        case ZOBJ_EXPR_SS:
            ReadInt();
            break;
        case ZOBJ_EXPR_LP:
        case ZOBJ_EXPR_WL:
            break;
        case ZOBJ_EXPR_PLUS:
        case ZOBJ_EXPR_MINUS:
        case ZOBJ_EXPR_TIMES:
        case ZOBJ_EXPR_DIVIDE:
        case ZOBJ_EXPR_REMAINDER:
        case ZOBJ_EXPR_MAX:
        case ZOBJ_EXPR_MIN:
            pending += 2;
            break;
        default:
            Report(AIO_SERIOUS, "Bad format: unknown expression type", &currentfile_);
        }
    }
}

std::FILE *Librarian::OpenInput(const std::string &name, const char *mode, std::string *path) {
    std::string why;
    // On success path receives the file actually found on the search path; callers that do not
    // need it pass null.
    std::FILE *file = OpenOnSearchPath(name.c_str(), mode, path, &why);
    if (!file)
        Report(AIO_SERIOUS, "Could not open for reading: " + why, &name);
    return file;
}

void Librarian::AttachInput(std::FILE *file, const std::string &name) {
    inputfile_ = file;
    currentfile_ = name;
    // A nested input has its own buffer because the outer stream may still hold unread data in the
    // other one. setvbuf must come before the first read of the stream.
    std::vector<char> &buffer = nested_ ? nestedbuffer_ : inputbuffer_;
    if (std::setvbuf(file, buffer.data(), _IOFBF, buffer.size()) != 0)
        Report(AIO_FATAL, "Unable to set file buffer", &currentfile_);
    struct stat info;
    // If the size cannot be found it counts as 0, and ReadRecordHeader then refuses any record.
    inputsize_ = ::fstat(::fileno(file), &info) == 0 ? info.st_size : 0;
    aiosetstream(input_, file);
}

void Librarian::DetachInput() {
    // The handle lets go of the stream before it is closed. The pointer is cleared afterwards, so
    // a second call closes nothing.
    if (input_)
        aiosetstream(input_, nullptr);
    if (inputfile_)
        std::fclose(inputfile_);
    inputfile_ = nullptr;
}

// Collects index entries from the current position up to the end of the file or, when takemodules
// is not negative, up to that many END_MODULE records. base turns a position in this file into an
// offset within the modules of the new library.
void Librarian::ScanModules(std::int64_t base, int file, int takemodules) {
    // Ids count modulo 2^32, as the 32-bit fields that name them do.
    struct Level {
        int serial;
        std::uint32_t ids = 0;
    };
    // One entry for each open module. Ids start at 0 in every level, and the serial tells levels
    // apart even after one of them has been closed.
    std::vector<Level> levels;
    int serials = 0, modules = 0, endmodules = 0;
    std::int64_t modulestart = 0;
    std::int32_t isa = 0, mode = 0, language = 0;
    std::string moduleorigin;
    bool seencommon = false;
    // The entries of the current top-level module by (level, id).
    std::unordered_map<std::uint64_t, std::size_t> byid;
    auto key = [](int level, std::int32_t id) {
        // The serial fills the upper 32 bits and the id the lower ones: serial 2 with id 5 gives
        // 0x200000005. The id goes through the unsigned type first, since a negative one would
        // otherwise spread into the serial.
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(level)) << 32) |
               static_cast<std::uint32_t>(id);
    };
    auto find = [&](std::int32_t id) -> IndexEntry * {
        // Looks in the innermost open module only, so a module must be open; the first switch
        // below sees to that.
        auto found = byid.find(key(levels.back().serial, id));
        return found == byid.end() ? nullptr : &entries_[found->second];
    };
    // Takes the current id count as the symbol's id, so it has to run before the count is raised.
    // An origin symbol counts as defined at once, others need a later definition record.
    auto addentry = [&](std::string name, bool origin, bool common, std::int64_t specific) {
        IndexEntry entry;
        entry.moduleoffset = modulestart;
        entry.isa = isa;
        entry.mode = mode;
        entry.language = language;
        entry.name = std::move(name);
        entry.origin = entry.defined = origin;
        entry.common = common;
        entry.moduleorigin = moduleorigin;
        entry.file = file;
        entry.id = static_cast<std::int32_t>(levels.back().ids);
        entry.specific = specific;
        entry.level = levels.back().serial;
        sizeindexentry(entry);
        indexsize_ += entry.recordsize;
        // Stores a position and not a pointer, because entries_ may move its contents as it grows.
        byid.emplace(key(entry.level, entry.id), entries_.size());
        entries_.push_back(std::move(entry));
    };
    auto badformat = [&](const std::string &detail) {
        Report(AIO_SERIOUS, "Bad format: " + detail, &currentfile_);
    };

    std::int32_t tag;
    std::int64_t end;
    // Tested before the next header is read, so the scan stops right behind the last module
    // wanted. MakeLibrary uses that position to work out the next file's base.
    while (!(takemodules >= 0 && endmodules >= takemodules)) {
        std::int64_t recordstart = Tell();
        if (!ReadRecordHeader(tag, end))
            break;
        // These records use the innermost level, which must therefore exist before the second
        // switch handles them.
        switch (tag) {
        case SECTION:
        case LOCAL_SYMBOLS:
        case DEFINE_LABEL:
        case DEFINE_SYMBOL:
        case DESCRIPTOR:
        case SYMBOL:
        case SPECIFIC_SYMBOL:
            if (levels.empty())
                badformat("directive outside module");
            break;
        }
        switch (tag) {
        case LINKABLE:
        case LINKED_UNIT:
            // The kind is checked again inside the file, because an object is copied into a
            // library together with its own leading record.
            if (tag != librarykind_)
                Report(AIO_SERIOUS, "Cannot mix linked and linkable files", &currentfile_);
            break;
        case START_MODULE:
            if (levels.empty()) {
                // Braced initializers are evaluated from left to right, so the three fields are
                // read in file order.
                std::int32_t fields[3] = {ReadInt(), ReadInt(), ReadInt()};
                if (Tell() >= end)
                    badformat("Unknown module header format");
                std::string mark = ReadString();
                if (mark.empty())
                    Report(AIO_WARNING,
                           "Bad format: " + currentfile_ +
                               " was built with an earlier version of the toolset - please rebuild",
                           &currentfile_);
                // The first kind of module sets the offset that its symbols are indexed under. A
                // sub-module is counted too but leaves modulestart alone, so its symbols lead to
                // the module before it.
                if (mark.empty() || mark == ZOBJ_MARK_FIRST) {
                    ++modules;
                    modulestart = base + recordstart;
                } else if (mark == ZOBJ_MARK_SUB) {
                    ++modules;
                } else {
                    badformat("Unknown module header format");
                }
                isa = fields[0];
                mode = fields[1];
                language = fields[2];
                // Ids are not looked up across top-level modules, so the old entries can go.
                byid.clear();
            }
            levels.push_back({++serials});
            moduleorigin.clear();
            break;
        case END_MODULE:
            // The pop below depends on badformat not returning, as popping an empty vector is
            // undefined.
            if (levels.empty())
                badformat("unmatched end module");
            levels.pop_back();
            ++endmodules;
            break;
        case SECTION: {
            std::int32_t attributes = ReadInt(), usage = ReadInt();
            std::string name = ReadString();
            ReadInt();
            // Only exported sections with attributes of 0 and none of the bits in 0x38 are
            // indexed.
            if (attributes == 0 && (usage & ZOBJ_SYMBOL_EXPORTED) && !(usage & 0x38))
                addentry(std::move(name), false, false, -1);
            // Raised whether or not the symbol was indexed, because ids number all symbols of the
            // level.
            ++levels.back().ids;
            break;
        }
        case LOCAL_SYMBOLS:
            // Local symbols take up ids without getting entries: at a count of 3, four locals make
            // 7 the next id.
            levels.back().ids += static_cast<std::uint32_t>(ReadInt());
            break;
        case DEFINE_LABEL:
            // An id that was not indexed has no entry, and its definition is passed over.
            if (IndexEntry *entry = find(ReadInt()))
                entry->defined = true;
            break;
        case DEFINE_SYMBOL: {
            std::int32_t id = ReadInt();
            SkipExpression(end);
            if (IndexEntry *entry = find(id))
                entry->defined = true;
            break;
        }
        case DESCRIPTOR: {
            std::int32_t id = ReadInt(), descriptorlanguage = ReadInt();
            std::string descriptor = ReadString();
            IndexEntry *entry = find(id);
            if (!entry)
                break;
            bool origin = IsOriginDescriptor(descriptorlanguage, descriptor);
            // With nodescriptors_ set, origin descriptors are still kept. An entry that loses its
            // descriptor must not go on claiming an origin language, so it is marked NOT_KNOWN.
            if (!nodescriptors_ || origin) {
                if (entry->hasdescriptor)
                    badformat("multiple descriptors for symbol");
                entry->language = descriptorlanguage;
                entry->descriptor = std::move(descriptor);
                entry->hasdescriptor = true;
            } else if (IsOriginLanguage(entry->language)) {
                entry->language = NOT_KNOWN;
            }
            // The old size has to be taken off before sizeindexentry changes it, so that
            // indexsize_ stays the sum over the entries.
            indexsize_ -= entry->recordsize;
            sizeindexentry(*entry);
            indexsize_ += entry->recordsize;
            break;
        }
        case VERSION: {
            ReadString();
            // Of the two strings the second is kept. addentry copies it, so it applies to the
            // symbols that follow in the module.
            moduleorigin = ReadString();
            if (moduleorigin.size() > kOriginKept)
                moduleorigin.resize(kOriginKept);
            break;
        }
        case SYMBOL:
        case SPECIFIC_SYMBOL: {
            std::int32_t usage = ReadInt();
            std::string name = ReadString();
            // The extra integer exists only in SPECIFIC_SYMBOL; -1 marks an entry without one.
            std::int64_t specific = tag == SPECIFIC_SYMBOL ? ReadInt() : -1;
            if ((usage & ZOBJ_SYMBOL_EXPORTED) && !(usage & 0x38)) {
                if (usage & 0x800)
                    seencommon = true;
                addentry(std::move(name), usage & ZOBJ_SYMBOL_ORIGIN, seencommon, specific);
            }
            ++levels.back().ids;
            break;
        }
        default:
            break;
        }
        // Skips fields that were not read, and the whole body of records this scan has no use for.
        std::int64_t position = Tell();
        if (position > end)
            badformat("record shorter than its fields");
        if (position < end)
            SkipBody(end - position);
    }
    if (information_)
        std::printf("Modules: %d\n", modules);
    moduletotal_ += modules;
}

// Runs both passes. The offsets found in the first hold only if the second copies the same files
// in the same order and from the same starting points.
void Librarian::MakeLibrary() {
    if (aioopenfile(&input_, nullptr, nullptr, nullptr, AioReporter, this, nullptr) != AIO_SUCCESS)
        Report(AIO_SERIOUS, "Could not open aio handle: input");

    std::vector<std::string> filenames;
    std::int64_t base = 0;
    std::unique_ptr<SplicedLibrary> spliced;
    for (std::size_t index = 0; index < files_.size(); ++index) {
        FileEntry &entry = files_[index];
        if (information_)
            std::printf("Searching for %s for reading\n", entry.name.c_str());
        std::string path;
        std::FILE *file = OpenInput(entry.name, "rb", &path);
        AttachInput(file, entry.name);
        // The output written over one of the files it is made from would lose that file (an object
        // replaced by a library, a library by one of its modules): refused before anything of it
        // is read. With R the library is read from a copy; it is noted as an input once it is
        // known not to be the library rebuilt.
        if (!replace_) {
            inputsread_.Add(path, "input file");
            RefuseOutputOverInput();
        }
        if (information_) {
            std::printf("Reading %s ", entry.name.c_str());
            std::fflush(stdout);
        }
        std::int32_t tag = 0;
        std::int64_t end;
        int status = zobjreadint(input_, &tag, 0);
        if (status == AIO_FAILURE)
            throw Exit{1};
        // An empty file and a file with another first record get the same message.
        if (status == AIO_END || (tag != LINKABLE && tag != LINKED_UNIT))
            Report(AIO_SERIOUS, "Bad format: not a ZOBJ file", &currentfile_);
        // The tag was only looked at; going back lets ReadRecordHeader check the whole record.
        SeekTo(0);
        ReadRecordHeader(tag, end);
        // The first file decides the kind, and the others must agree with it.
        if (librarykind_ == 0)
            librarykind_ = tag;
        else if (tag != librarykind_)
            Report(AIO_SERIOUS, "Cannot mix linked and linkable files", &currentfile_);
        SkipBody(end - Tell());

        entry.path = path;
        // Kept so that the second record can be read again as part of the modules when it does not
        // start an index.
        std::int64_t next = Tell();
        if (ReadRecordHeader(tag, end) && tag == LIB_INDEX_START) {
            if (information_)
                std::printf("(already a library) ");
            SkipIndex(tag, end);
            // These modes work on the first library met and end the run with status 0, before any
            // output is opened.
            if (separate_ || extract_) {
                SeparateLibrary(entry.name);
                throw Exit{0};
            }
            // Only the first library in the list is spliced; later ones are added as they are.
            if (replace_ && !spliced) {
                // The library is read from now on from its copy with the replacement spliced in;
                // it is written to the output (by default the library itself) only at the end.
                spliced = std::make_unique<SplicedLibrary>();
                entry.path = ReplaceModule(index, *spliced);
                entry.take = moduletake_;
                if (!outputgiven_)
                    outputname_ = path;
                DetachInput();
                AttachInput(OpenInput(entry.path, "rb", nullptr), entry.name);
                // The copy is a new stream, so its kind record and index are passed over again to
                // reach the first module.
                ReadRecordHeader(tag, end);
                SkipBody(end - Tell());
                ReadRecordHeader(tag, end);
                SkipIndex(tag, end);
            }
            // Leaves the old index out of the offsets. With base 0 and an index ending at 500, a
            // module at 500 gets offset 0; if the scan ends at 1700, base becomes 1200 for the
            // next file.
            base -= Tell();
        } else {
            // base is left alone because CopyModules copies such a file from its very start, first
            // record included.
            SeekTo(next);
        }
        if (replace_ && !(spliced && entry.path == spliced->path()))
            inputsread_.Add(path, "input file");
        // The file number is the place its path takes in filenames just below, where the sort's
        // warnings look it up.
        ScanModules(base, static_cast<int>(filenames.size()), entry.take);
        base += Tell();
        DetachInput();
        entry.name = path;
        filenames.push_back(path);
    }

    // Only the symbols a module defines are indexed.
    std::int64_t total = 0;
    // Has to wait until the files are scanned, as a definition comes after the symbol it belongs
    // to. The total is then summed over the remaining entries.
    std::erase_if(entries_, [](const IndexEntry &e) { return !e.defined; });
    for (const IndexEntry &e : entries_)
        total += e.recordsize;
    if (information_)
        std::printf("sorting index\n");
    // Checked before the output is opened, so an empty result does not touch an existing library.
    if (entries_.empty())
        Report(AIO_SERIOUS, "No entries for index");
    sortindexentries(entries_, filenames, [&](const IndexEntry &about, const std::string &message) {
        Report(AIO_WARNING, message, &filenames[about.file]);
    });

    if (information_)
        std::printf("creating %s\n", outputname_.c_str());
    currentfile_.clear();
    // Asked again now that all inputs are noted, since with replace_ the loop only notes them.
    RefuseOutputOverInput();
    Output output(outputname_, outputbuffer_);
    if (!output.file())
        Report(AIO_SERIOUS, "Could not open for writing: " + output.why(), &outputname_);
    if (!output.bufferok())
        Report(AIO_FATAL, "Unable to set file buffer", &outputname_);
    writingfile_ = outputname_;
    if (aioopenfile(&output_, output.file(), nullptr, nullptr, OutputAioReporter, this, nullptr) != AIO_SUCCESS)
        Report(AIO_SERIOUS, "Could not open aio handle: output");
    // Closes the handle on each way out, exceptions included. Being declared after output, it is
    // destroyed first, while the stream still exists.
    struct HandleCloser {
        AioHandle *&handle;
        ~HandleCloser() {
            aioclose(handle);
            handle = nullptr;
        }
    } closer{output_};
    WriteIndex(entries_, total);

    for (const FileEntry &entry : files_) {
        if (information_)
            std::printf("Copying %s to %s\n", entry.name.c_str(), outputname_.c_str());
        CopyModules(entry.path, entry.take);
    }
    // Forces buffered bytes out and looks for earlier errors, so that a short file is not given
    // the output's name by Commit.
    if (std::fflush(output.file()) != 0 || std::ferror(output.file()))
        Report(AIO_SERIOUS, std::string("Could not write: ") + std::strerror(errno), &outputname_);
    bool renamefailed = false;
    if (!output.Commit(&renamefailed)) {
        if (renamefailed)
            DirectFailure("Serious-%s- Renaming files %s %s\n", "qp44libr", output.temporary().c_str(),
                          outputname_.c_str());
        Report(AIO_SERIOUS, "Could not write: " + output.why(), &outputname_);
    }
    if (spliced) {
        // The path is taken beforehand so that the message can still name the file if Remove
        // fails.
        std::string path = spliced->path();
        if (!spliced->Remove())
            DirectFailure("Serious-%s- Removing file %s\n", "qp44libr", path.c_str());
    }
    if (information_)
        std::printf("Total: %d modules\n", moduletotal_);
}

void Librarian::RefuseOutputOverInput() {
    // Without -O the library named first is brought up to date: its new contents are written
    // beside it and take its name only when whole, as the name says.
    if (!outputgiven_)
        return;
    // An empty answer means that the output is none of the inputs noted so far.
    if (std::string why = inputsread_.Refusal(outputname_); !why.empty())
        Report(AIO_SERIOUS, "Could not open for writing: " + why, &outputname_);
}

void Librarian::WriteIndex(std::vector<IndexEntry> &entries, std::int64_t total) {
    // The three bodiless records around the entries are the kind, the index start and the index
    // end, each a tag and a zero length. If both take one byte, they add 6 bytes to the total.
    std::int64_t indexsize = total + 3 * static_cast<std::int64_t>(zobjintsize(LINKABLE) + zobjintsize(0));
    if (information_)
        std::printf("writing 0x%x byte index to %s\n", static_cast<unsigned>(indexsize), outputname_.c_str());
    Check(writerecord(output_, librarykind_, ""));
    Check(writerecord(output_, LIB_INDEX_START, ""));
    for (const IndexEntry &e : entries) {
        Check(zobjwriteint(output_, INDEX_ENTRY));
        Check(zobjwriteint(output_, e.bodysize));
        // Offsets were counted from the first byte after the index and are now made to count from
        // the start of the library: 1200 with an index of 340 bytes is written as 1540.
        Check(aiowriteword(output_, static_cast<std::uint32_t>(e.moduleoffset + indexsize)));
        Check(zobjwriteint(output_, e.isa));
        Check(zobjwriteint(output_, e.mode));
        Check(zobjwriteint(output_, e.language));
        // The descriptor comes before the name, and both are written by length. The fields from
        // the offset on make up the bodysize written above.
        Check(zobjwritestring(output_, static_cast<std::int32_t>(e.descriptor.size()), e.descriptor.data()));
        Check(zobjwritestring(output_, static_cast<std::int32_t>(e.name.size()), e.name.data()));
    }
    Check(writerecord(output_, LIB_INDEX_END, ""));
}

// Expects the header of the index's first record to have been read, and leaves the input right
// after LIB_INDEX_END, where the modules begin.
void Librarian::SkipIndex(std::int32_t tag, std::int64_t end) {
    for (;;) {
        SkipBody(end - Tell());
        if (tag == LIB_INDEX_END)
            break;
        if (!ReadRecordHeader(tag, end))
            Report(AIO_SERIOUS, "Bad format: library index without its end", &currentfile_);
    }
}

// Chooses its starting point as MakeLibrary did: after the index for a library, at 0 for a plain
// object. Any difference would make the written offsets wrong.
void Librarian::CopyModules(const std::string &path, int takemodules) {
    std::FILE *file = OpenInput(path, "rb", nullptr);
    AttachInput(file, path);
    std::int32_t tag;
    std::int64_t end;
    std::int64_t start = 0;
    if (!ReadRecordHeader(tag, end))
        Report(AIO_SERIOUS, "Bad format: not a ZOBJ file", &currentfile_);
    SkipBody(end - Tell());
    if (ReadRecordHeader(tag, end) && tag == LIB_INDEX_START) {
        SkipIndex(tag, end);
        start = Tell();
    }
    // With a count of modules to take, the copy ends after that many END_MODULE records.
    std::int64_t stop = inputsize_;
    if (takemodules >= 0) {
        SeekTo(start);
        int endmodules = 0;
        // The count is tested first, so no header is read beyond the last module taken. With a
        // count of 0 stop equals start and nothing is copied.
        while (endmodules < takemodules && ReadRecordHeader(tag, end)) {
            SkipBody(end - Tell());
            // Counts nested modules as well, in the same way as ScanModules, so both passes stop
            // at the same record.
            if (tag == END_MODULE)
                ++endmodules;
        }
        stop = Tell();
    }
    SeekTo(start);
    CopyBytes(stop - start);
    DetachInput();
}

void Librarian::CopyBytes(std::int64_t count) {
    std::vector<char> block(static_cast<std::size_t>(kBufferSize));
    while (count > 0) {
        // A count of 25000 is copied as 10240, 10240 and 4520 bytes.
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(count, kBufferSize));
        std::size_t n = std::fread(block.data(), 1, want, inputfile_);
        if (n > 0)
            Check(aiowriteblock(output_, block.data(), 1, n, nullptr));
        // The count was worked out from positions inside the file, so a short read is a failure
        // and not a normal end.
        if (n < want) {
            Report(AIO_SERIOUS, "Aio failed: Read failed", &currentfile_);
        }
        count -= static_cast<std::int64_t>(n);
    }
}
