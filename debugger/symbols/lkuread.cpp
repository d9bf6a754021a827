/*
 * Reads a linked object file as a run of records, each a tag number, a length number and that many
 * body bytes, with numbers in ZOBJ encoding. A caller opens the stream, reads the header once,
 * then asks for sections one at a time until null comes back. These calls share the file position,
 * so each one leaves it just after a record, or just after a tag that it keeps in pendingTag.
 * Bodies are loaded whole into a Record and decoded from memory, so a bad field cannot run into
 * the next record.
 */
#include "debugger/symbols/lkuread.h"

#include "debugger/engine/userfiles.h"
#include "support/zobj/zobjint.h"

namespace {

// These are record tags, except kLiteral, which is compared with a number inside ADJUST_POINT and
// DEFINE_SYMBOL bodies.
enum : std::int32_t {
    kStartModule = 2,
    kEndModule = 3,
    kSetLoadPoint = 4,
    kAdjustPoint = 5,
    kLoadText = 6,
    kSection = 11,
    kDefineMain = 12,
    kDefineSymbol = 15,
    kComment = 20,
    kVersion = 27,
    kLinkedUnit = 28,
    kSymbol = 30,
    kDebugFile = 32,
    kLiteral = 1,
};

long Left(const LkuStream &s) { return s.size - std::ftell(s.file); }

// One record: its tag and body, read whole. The body's length is checked against the file first.
struct Record {
    std::int32_t tag = 0;
    std::vector<unsigned char> body;
    std::size_t at = 0;
    // Once false it stays false until the Record is replaced, so a caller can read several fields
    // in a row and test it once at the end.
    bool ok = true;

    // The next ZOBJ number inside the body; a number running past the body is a failure.
    std::uint32_t Number() {
        std::int32_t value = 0;
        auto next = [this]() -> int { return at < body.size() ? body[at++] : -1; };
        if (ZobjDecodeInt(next, &value, ZobjComplementRun::Reject) != ZobjDecodeStatus::Ok) {
            ok = false;
            return 0;
        }
        return static_cast<std::uint32_t>(value);
    }
    // A counted string or block inside the body.
    std::string Text() {
        std::uint32_t length = Number();
        // The length is compared with what remains instead of being added to at, a sum that could
        // wrap. With a 10-byte body and at = 4, a length of 6 passes and 7 fails.
        if (!ok || length > body.size() - at) {
            ok = false;
            return std::string();
        }
        std::string text(body.begin() + static_cast<long>(at), body.begin() + static_cast<long>(at + length));
        at += length;
        return text;
    }
};

// Reads the length and the body of a record whose tag was read.
bool ReadBody(LkuStream &s, std::int32_t tag, Record &record) {
    int ok = 1;
    // Callers reuse one Record in their loops, so the read position and the failure flag of the
    // previous record must be cleared here.
    record = Record();
    record.tag = tag;
    std::uint32_t length = lkureadnumber(s, &ok);
    if (!ok || static_cast<long>(length) > Left(s))
        return false;
    record.body.resize(length);
    return length == 0 || std::fread(record.body.data(), 1, length, s.file) == length;
}

// The next record's tag (a kept one first); false on a failure.
bool NextTag(LkuStream &s, std::int32_t *tag) {
    if (s.pendingTag >= 0) {
        *tag = s.pendingTag;
        // -1 means that no tag is kept; a kept tag is handed out once, and its length and body are
        // still unread in the file.
        s.pendingTag = -1;
        return true;
    }
    int ok = 1;
    *tag = static_cast<std::int32_t>(lkureadnumber(s, &ok));
    return ok != 0;
}

} // namespace

LkuStream::~LkuStream() {
    if (file)
        std::fclose(file);
}

std::unique_ptr<LkuStream> lkuopen(const char *name, std::string *why) {
    std::string refused;
    std::FILE *file = OpenUserFileAlongSearchPath(name ? name : "", refused);
    if (!file) {
        if (why)
            *why = refused;
        return nullptr;
    }
    auto stream = std::make_unique<LkuStream>();
    stream->file = file;
    // The size is measured once here and the position rewound; Left relies on it for every length
    // check.
    std::fseek(file, 0, SEEK_END);
    stream->size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return stream;
}

// Taking the pointer by value destroys the stream on return, and its destructor closes the file.
void lkuclose(std::unique_ptr<LkuStream>) {}

// Sets *ok on success as well as on failure, so an earlier failure is overwritten unless the
// caller tests it after each call.
std::uint32_t lkureadnumber(LkuStream &stream, int *ok) {
    std::int32_t value = 0;
    auto next = [&stream]() -> int {
        int c = std::fgetc(stream.file);
        return c == EOF ? -1 : c;
    };
    if (ZobjDecodeInt(next, &value, ZobjComplementRun::Reject) != ZobjDecodeStatus::Ok) {
        *ok = 0;
        return 0;
    }
    *ok = 1;
    return static_cast<std::uint32_t>(value);
}

// Expects the tag to have been read already, and moves past the length and body.
void lkuskip(LkuStream &stream, int *ok) {
    std::uint32_t length = lkureadnumber(stream, ok);
    if (!*ok)
        return;
    // The length test is needed because fseek can succeed beyond the end of the file.
    if (static_cast<long>(length) > Left(stream) ||
        std::fseek(stream.file, static_cast<long>(length), SEEK_CUR) != 0)
        *ok = 0;
}

// A zero length gives an empty string, while null means failure.
std::unique_ptr<std::string> lkureadstring(LkuStream &stream, std::uint32_t *length, int *ok) {
    *length = lkureadnumber(stream, ok);
    // A length the file cannot hold (0xFFFFFFFF among them) is a failure before any allocation.
    if (!*ok || static_cast<long>(*length) > Left(stream)) {
        *ok = 0;
        return nullptr;
    }
    auto text = std::make_unique<std::string>(*length, '\0');
    if (*length && std::fread(text->data(), 1, *length, stream.file) != *length) {
        *ok = 0;
        return nullptr;
    }
    return text;
}

// Returns a header even on failure, possibly partly filled, so the caller must look at *err. It is
// only ever set to 1 here, so the caller has to clear it first.
std::unique_ptr<LkuHeader> lkureadheader(LkuStream &stream, int *err) {
    auto header = std::make_unique<LkuHeader>();
    int ok = 1;
    std::uint32_t first = lkureadnumber(stream, &ok);
    if (!ok || first != kLinkedUnit)
        *err = 1;
    Record record;
    // The body is read only to get past it; nothing in it is decoded.
    if (ok && !ReadBody(stream, static_cast<std::int32_t>(first), record))
        ok = 0;
    bool origin = false;
    std::int32_t tag = 0;
    // The loop ends after the origin symbol or the DEBUG_FILE record, whose body has been consumed
    // by then, so the next read starts at a tag.
    while (ok && !origin && tag != kDebugFile) {
        if (!NextTag(stream, &tag)) {
            ok = 0;
            break;
        }
        if (tag == 0)
            break;
        if (!ReadBody(stream, tag, record)) {
            ok = 0;
            break;
        }
        switch (tag) {
        case kStartModule:
            header->instructionSet = record.Number();
            header->mode = record.Number();
            header->language = record.Number();
            break;
        case kComment: {
            // This number is dropped, but it must be read to reach the print flag behind it.
            record.Number();
            std::uint32_t print = record.Number();
            std::string text = record.Text();
            if (print != 0 && record.ok) {
                header->hasComment = true;
                header->comment = text;
            }
            break;
        }
        case kVersion:
            header->tool = record.Text();
            header->hasTool = record.ok;
            break;
        case kSymbol: {
            std::uint32_t flags = record.Number();
            std::string name = record.Text();
            // Both bits must be set: 0x83 qualifies, 0x80 or 0x02 alone does not.
            if ((flags & 0x82) == 0x82 && record.ok) {
                header->originFlags = flags;
                header->originName = name;
                origin = true;
            }
            break;
        }
        default:
            break;
        }
        if (!record.ok)
            ok = 0;
    }
    // Reaching tag 0 or DEBUG_FILE without an origin symbol counts as an error too.
    if (!origin || !ok)
        *err = 1;
    return header;
}

// Null with *err untouched means the module has ended; null with *err set is a failure. A section
// can also come back with *err set, so testing the pointer is not enough.
std::unique_ptr<LkuSection> lkureadsection(LkuStream &stream, int *err) {
    if (stream.end)
        return nullptr;
    std::int32_t tag = 0;
    if (!NextTag(stream, &tag)) {
        *err = 1;
        return nullptr;
    }
    // Skips whatever the previous call left unread of its section.
    while (tag != kSection) {
        if (tag == kEndModule) {
            stream.end = true;
            return nullptr;
        }
        int ok = 1;
        lkuskip(stream, &ok);
        if (!ok || !NextTag(stream, &tag)) {
            *err = 1;
            return nullptr;
        }
    }
    auto section = std::make_unique<LkuSection>();
    Record record;
    if (!ReadBody(stream, tag, record)) {
        *err = 1;
        return section;
    }
    section->flags = record.Number();
    section->symbolFlags = record.Number();
    section->name = record.Text();
    section->address = record.Number();
    if (!record.ok) {
        *err = 1;
        return section;
    }
    // Reads the records that follow the SECTION record until done says so: false on a failure. A
    // SECTION or END_MODULE tag ends the section and is kept for the next call.
    bool failed = false;
    auto records = [&](auto &&handle) {
        for (;;) {
            if (!NextTag(stream, &tag)) {
                failed = true;
                return;
            }
            if (tag == 0)
                return;
            if (tag == kSection || tag == kEndModule) {
                // Only the tag has been consumed, so the next lkureadsection can carry on with
                // this record's length.
                stream.pendingTag = tag;
                return;
            }
            if (!ReadBody(stream, tag, record)) {
                failed = true;
                return;
            }
            if (handle(record))
                return;
        }
    };
    // The flags are matched as whole values, not bit by bit, so a combination not listed is an
    // error.
    switch (section->flags) {
    case 16:
        return section;
    case 0x33:
    case 0x73: {
        bool adjusted = false;
        records([&](Record &r) {
            if (r.tag == kSetLoadPoint) {
                section->loadPoint = r.Number();
            } else if (r.tag == kAdjustPoint) {
                if (r.Number() != kLiteral)
                    *err = 1;
                section->size = r.Number();
                // Stays false if either number was cut short or no ADJUST_POINT came before the
                // section ended, and both cases are reported below.
                adjusted = r.ok;
                return true;
            }
            return false;
        });
        if (!adjusted || failed)
            *err = 1;
        return section;
    }
    case 2:
    case 3:
    case 6: {
        records([&](Record &r) {
            if (r.tag == kSetLoadPoint) {
                section->loadPoint = r.Number();
            } else if (r.tag == kLoadText) {
                std::string text = r.Text(); // the counted bytes must lie inside the record
                if (r.ok) {
                    section->loadText.assign(text.begin(), text.end());
                    section->hasLoadText = true;
                } else {
                    failed = true;
                }
                return true;
            }
            return false;
        });
        bool entry = false;
        // The entry point is looked for only until one section of the stream has supplied it. The
        // second pass resumes right after the LOAD_TEXT record.
        if (section->hasLoadText && !failed && !stream.entryFound) {
            records([&](Record &r) {
                if (r.tag == kSymbol) {
                    // Each SYMBOL overwrites the one before, so the values kept belong to the last
                    // one ahead of DEFINE_SYMBOL.
                    section->entrySymbolFlags = r.Number();
                    section->entrySymbolName = r.Text();
                } else if (r.tag == kDefineSymbol) {
                    section->entryId = r.Number();
                    if (r.Number() != kLiteral || !r.ok) {
                        *err = 1;
                        return true;
                    }
                    section->entryAddress = r.Number();
                    std::int32_t next = 0;
                    Record main;
                    // DEFINE_MAIN has to be the very next record; anything else is an error, not
                    // something to skip.
                    if (!NextTag(stream, &next) || next != kDefineMain || !ReadBody(stream, next, main)) {
                        *err = 1;
                        return true;
                    }
                    section->mainId = main.Number();
                    entry = true;
                    stream.entryFound = true;
                    return true;
                }
                return false;
            });
        }
        if (failed)
            *err = 1;
        if (!section->hasLoadText) {
            *err = 1;
        } else if (!entry) {
            // Clears what the search may have half filled, such as a SYMBOL with no DEFINE_SYMBOL
            // after it. Text sections read after the entry was found also end up here, with
            // kLkuNotValid as the name.
            section->size = 0;
            section->entrySymbolFlags = 0;
            section->entrySymbolName = kLkuNotValid;
            section->entryId = section->entryAddress = section->mainId = 0;
        }
        return section;
    }
    // For these kinds the SECTION record is enough; the next call skips the records that follow
    // it.
    case 10:
    case 0x42:
    case 0x100:
    case 0x200:
    case 0x400:
    case 0x800:
    case 0x1000:
    case 0x2000:
        return section;
    default:
        *err = 1;
        return section;
    }
}
