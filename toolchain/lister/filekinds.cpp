// The file-kind table: detectors, names, listers and acceptance bits, and the text lister.
#include "toolchain/lister/lister.h"

#include "toolchain/zobj/zobj.h"

namespace {

// The "C" locale's printable characters and white space, whatever the user's locale.
bool IsTextByte(unsigned char c) { return (c >= 32 && c <= 126) || (c >= 9 && c <= 13); }

int Rewind(AioHandle *in) { return aioseekbounded(in, 0, SEEK_SET, nullptr); }

// Row 1: the file's size is 0.
int DetectEmpty(AioHandle *in) {
    if (Rewind(in) != AIO_SUCCESS)
        return -1;
    // Relies on the handle having been opened with an AioBoundedSeek as its extension, as
    // Lister::Run does, and on the rewind just before.
    return static_cast<AioBoundedSeek *>(in->extension)->filesize == 0 ? 1 : 0;
}

// Row 2: reading one byte does not move the position.
int DetectStuck(AioHandle *in) {
    long before = 0, after = 0;
    if (aiotell(in, &before) != AIO_SUCCESS)
        return -1;
    int status = aioreadbyte(in, nullptr, 0);
    // AIO_END is no failure here: it is one way for the position to stay put. The rewind undoes
    // the byte read, so the next detector starts at the beginning.
    if (status == AIO_FAILURE || aiotell(in, &after) != AIO_SUCCESS || Rewind(in) != AIO_SUCCESS)
        return -1;
    return after == before ? 1 : 0;
}

// The ZOBJ kind from the first two records: the header record (empty body) and START_MODULE or
// LIB_INDEX_START. 0 when the file is no ZOBJ file.
enum ZobjKind { NoZobj, Object, LinkedUnit, ObjectLibrary, LinkedUnitLibrary, DebugFile };

// Reads three integers: the header's tag, its length, which must be 0, and the tag of the record
// after it. A short or failed read counts as no ZOBJ file, not as an error.
ZobjKind ReadZobjKind(AioHandle *in) {
    std::int32_t tag = 0, length = 0, second = 0;
    if (Rewind(in) != AIO_SUCCESS || zobjreadint(in, &tag, 0) != AIO_SUCCESS ||
        zobjreadint(in, &length, 0) != AIO_SUCCESS || length != 0 ||
        zobjreadint(in, &second, 0) != AIO_SUCCESS)
        return NoZobj;
    bool module = second == START_MODULE;
    if (!module && second != LIB_INDEX_START)
        return NoZobj;
    switch (tag) {
    case LINKABLE:
        return module ? Object : ObjectLibrary;
    case LINKED_UNIT:
        return module ? LinkedUnit : LinkedUnitLibrary;
    case DEBUG_FILE:
        // A debug tag followed by a library index is classed as a linked unit library.
        return module ? DebugFile : LinkedUnitLibrary;
    default:
        return NoZobj;
    }
}

// The kind is a template argument so that a plain function pointer fits the table. Reading starts
// with a rewind, so the position left by an earlier detector does not matter.
template <ZobjKind kind> int DetectZobj(AioHandle *in) { return ReadZobjKind(in) == kind ? 1 : 0; }

int DetectAlways(AioHandle *) { return 1; }

int DetectText(AioHandle *in) { return istextfile(in) == 1 ? 1 : 0; }

template <int core> int DetectRomHex(AioHandle *in) {
    // With a null output this is a probe, whose result is compared with the core number. It moves
    // the position, hence the rewind before the next probe.
    int kind = listromhex(in, nullptr, 0, 0, nullptr);
    Rewind(in);
    return kind == core ? 1 : 0;
}

template <int core> int ListRomHex(AioHandle *in, AioHandle *out, ListerOptions *options) {
    return listromhex(in, out, core, options->quantum ? 1 : 0, nullptr) == -1 ? AIO_FAILURE : AIO_SUCCESS;
}

} // namespace

// The order is part of the logic, because detectfilekind uses row numbers: 0 and 1 may fail, 2 to
// 6 are the ZOBJ kinds, 7 is the fallback, 8 is text, 9 and 10 are ROM hex. Inserting a row means
// changing those numbers. A null lister means there is nothing to list.
const FileKind kFileKinds[11] = {
    {DetectEmpty, "EMPTY FILE", nullptr, kAcceptEmpty, false},
    {DetectStuck, "UNKNOWN BINARY FORMAT", dumpfile, kAcceptBinary, false},
    {DetectZobj<Object>, "ZOBJ LINKABLE UNIT", listzobj, kAcceptZobj, true},
    {DetectZobj<LinkedUnit>, "ZOBJ LINKED UNIT", listzobj, kAcceptZobj, true},
    {DetectZobj<ObjectLibrary>, "ZOBJ LINKABLE LIBRARY", listzobj, kAcceptZobj, true},
    {DetectZobj<LinkedUnitLibrary>, "ZOBJ LINKED UNIT LIBRARY", listzobj, kAcceptZobj, true},
    {DetectZobj<DebugFile>, "ZOBJ DEBUG FILE", listzobj, kAcceptDebug, true},
    {DetectAlways, "UNKNOWN BINARY FORMAT", dumpfile, kAcceptBinary, false},
    {DetectText, "TEXT FILE", listtext, kAcceptText, false},
    {DetectRomHex<1>, "QP44C1 mirex HEX", ListRomHex<1>, kAcceptText, false},
    {DetectRomHex<2>, "QP44C4 mirex HEX", ListRomHex<2>, kAcceptText, false},
};

int istextfile(AioHandle *in) {
    if (Rewind(in) != AIO_SUCCESS)
        return -1;
    int text = 1;
    // Looks at no more than the first kTextProbe bytes, so a binary byte further on goes unnoticed
    // here and is met by listtext. An empty input counts as text.
    for (int i = 0; i < kTextProbe; ++i) {
        unsigned char c = 0;
        int status = aioreadbyte(in, &c, 0);
        if (status == AIO_END)
            break;
        if (status != AIO_SUCCESS)
            return -1;
        if (!IsTextByte(c)) {
            text = 0;
            break;
        }
    }
    // The position goes back to 0 for whoever reads next; if that fails, the answer is -1 even
    // though the probe succeeded.
    return Rewind(in) == AIO_SUCCESS ? text : -1;
}

int detectfilekind(AioHandle *in) {
    // These two rows run with the error function still in place, so their -1 can already have been
    // reported through it.
    for (int row = 0; row < 2; ++row) {
        int answer = kFileKinds[row].detect(in);
        if (answer < 0)
            return -1;
        if (answer == 1)
            return row;
    }
    // A wrong guess makes reads fail, which is expected and should not reach the user. There must
    // be no return between here and the restoring call at the end.
    AioErrorFunction reporter = in->errorfunction;
    aioseterrorfunction(in, nullptr);
    int row = 2;
    // The first match wins; when rows 2 to 6 all decline, row stops at 7.
    while (row < 7 && kFileKinds[row].detect(in) != 1)
        ++row;
    if (row == 7 && istextfile(in) == 1) { // the catch-all answered: text, perhaps a ROM hex image
        row = 8;
        if (kFileKinds[9].detect(in) == 1)
            row = 9;
        else if (kFileKinds[10].detect(in) == 1)
            row = 10;
    }
    // The probes leave the position anywhere, and the listers start reading from where it stands.
    Rewind(in);
    aioseterrorfunction(in, reporter);
    return row;
}

int listtext(AioHandle *in, AioHandle *out, ListerOptions *) {
    // Starting with a newline means an empty input gets no line added at the end.
    int last = '\n';
    for (;;) {
        unsigned char c = 0;
        int status = aioreadbyte(in, &c, 0);
        if (status == AIO_END)
            break;
        // Text detection covers only the start of the file, so a byte that is not text can still
        // turn up here. It ends the listing with a failure after the bytes before it were written.
        if (status != AIO_SUCCESS || !IsTextByte(c))
            return AIO_FAILURE;
        if ((status = aiowritebyte(out, c)) != AIO_SUCCESS)
            return status;
        last = c;
    }
    return last == '\n' ? AIO_SUCCESS : aiowritebyte(out, '\n');
}
