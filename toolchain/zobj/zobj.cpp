/*
 * Reads and writes ZOBJ integers, strings, words and whole records over an abstract i/o handle.
 * The integer functions are the base: strings pass them on as the reader or writer of their
 * length, and records use them for the tag, the body length and integer fields. A record is
 * written by walking its format twice, first to check the values and measure the body, then to
 * write it, so both walks must agree on the size of every field. Failures come back as a status,
 * and the ones found here are also reported through aioerror.
 */
#include "toolchain/zobj/zobj.h"

#include "support/base/byteorder.h"
#include "support/zobj/zobjint.h"

#include <cstring>
#include <limits>
#include <string>

namespace {

const char *const kInvalidHandle = "Invalid abstract i/o handle, NULL or missing installed values";

bool Readable(AioHandle *h) { return h != nullptr && h->stream != nullptr && h->functions.readbyte != nullptr; }

// Answers AIO_FAILURE so that a caller can report and return in one statement. A case that must
// return another status calls aioerror itself.
int Report(AioHandle *h, int severity, const char *text) {
    aioerror(h, severity, text, 0, 0);
    return AIO_FAILURE;
}

// One field of a record format.
enum class Field { Integer, String, Bytes, Word, Bad };

// Reads the next conversion at format[i]; blanks are skipped. On Bad, bad receives the offending text.
Field NextField(const char *format, std::size_t &i, std::string &bad) {
    while (format[i] == ' ')
        ++i;
    // Callers check AtEnd first: at the closing NUL this branch would step past the end of the
    // format.
    if (format[i] != '%') {
        bad.assign(1, format[i++]);
        return Field::Bad;
    }
    ++i;
    bool longform = format[i] == 'l';
    if (longform)
        ++i;
    char c = format[i];
    // The closing NUL is not stepped over, so a format that ends in "%" or "%l" is Bad and leaves
    // i still inside the text.
    if (c != '\0')
        ++i;
    switch (c) {
    case 'd':
        return Field::Integer;
    case 'u':
        return Field::Word;
    case 's':
        // The long form exists for numbers only; "%ls" and "%lb" fall through to the Bad text
        // below.
        if (!longform)
            return Field::String;
        break;
    case 'b':
        if (!longform)
            return Field::Bytes;
        break;
    default:
        break;
    }
    // Rebuilds what followed the percent sign: "%lx" gives "lx", and a lone "%" gives an empty
    // text.
    bad = longform ? std::string("l") : std::string();
    if (c != '\0')
        bad += c;
    return Field::Bad;
}

// Takes i by value, so it looks ahead without moving the caller's place. Trailing blanks count as
// the end, which keeps NextField from being called on them.
bool AtEnd(const char *format, std::size_t i) {
    while (format[i] == ' ')
        ++i;
    return format[i] == '\0';
}

// The values a field takes, checked against their kinds.
struct Walker {
    std::span<const RecordValue> values;
    std::size_t next = 0;

    // Moves on only when the kind fits; otherwise out and next stay as they were.
    bool Integer(long long &out) {
        if (next >= values.size() || values[next].kind != RecordValue::Kind::Integer)
            return false;
        out = values[next++].integer;
        return true;
    }
    // A null address passes here; whether it is allowed depends on the field, so the caller
    // decides.
    bool Address(const void *&out) {
        if (next >= values.size() || values[next].kind != RecordValue::Kind::Address)
            return false;
        out = values[next++].address;
        return true;
    }
};

} // namespace

const char *zobjtagname(int tag) {
    // Indexed by the tag itself, so the order must follow ZobjTag. The null entries hold the
    // places of 0 and 29; without the second, SYMBOL would no longer be at 30.
    static const char *const names[] = {
        nullptr,         "LINKABLE",      "START_MODULE",  "END_MODULE",    "SET_LOAD_POINT", "ADJUST_POINT",
        "LOAD_TEXT",     "LOAD_PREFIX",   "LOAD_EXPR",     "LOAD_ZEROS",    "ALIGN",          "SECTION",
        "DEFINE_MAIN",   "LOCAL_SYMBOLS", "DEFINE_LABEL",  "DEFINE_SYMBOL", "KILL_ID",        "BYTE_PATCH",
        "REP_START",     "REP_END",       "COMMENT",       "MESSAGE",       "LIB_INDEX_START", "LIB_INDEX_END",
        "INDEX_ENTRY",   "WORD_PATCH",    "DESCRIPTOR",    "VERSION",       "LINKED_UNIT",    nullptr,
        "SYMBOL",        "SPECIFIC_SYMBOL", "DEBUG_FILE"};
    return tag >= 1 && tag <= kZobjHighestTag ? names[tag] : nullptr;
}

int zobjreadint(AioHandle *h, std::int32_t *value, int endiserror) {
    if (!Readable(h))
        return Report(h, AIO_FATAL, kInvalidHandle);
    int status = AIO_SUCCESS;
    bool first = true;
    // Feeds the decoder one byte at a time. It sees -1 for any failure, which no byte can equal,
    // while status keeps the real reason. endiserror counts for the first byte only: an end
    // further in gets its own message below.
    auto next = [&]() -> int {
        unsigned char byte = 0;
        status = aioreadbyte(h, &byte, first ? endiserror : 0);
        first = false;
        return status == AIO_SUCCESS ? byte : -1;
    };
    std::int32_t number = 0;
    switch (ZobjDecodeInt(next, &number, ZobjComplementRun::Accept)) {
    case ZobjDecodeStatus::Ok:
        if (value != nullptr)
            *value = number;
        return AIO_SUCCESS;
    case ZobjDecodeStatus::EightByte:
        return Report(h, AIO_FATAL, "Unexpected read of an 8 byte ZOBJ integer");
    case ZobjDecodeStatus::Incomplete:
        // Only an end of input gets this message; another failed read just passes its status on.
        if (status == AIO_END)
            aioerror(h, AIO_SERIOUS, "Incomplete ZOBJ integer at end of input", 0, 0);
        return status;
    case ZobjDecodeStatus::End:
    case ZobjDecodeStatus::ComplementRun:
        break;
    }
    return status;
}

// Fits the two-argument form that aioreadcounted is given, and makes a missing length an error.
int zobjreadlength(AioHandle *h, std::int32_t *value) { return zobjreadint(h, value, 1); }

// Stops at the first failed byte; the bytes before it have already been handed to the stream.
int zobjwriteint(AioHandle *h, std::int32_t value) {
    unsigned char bytes[kZobjIntMaxSize];
    std::size_t n = ZobjEncodeInt(value, bytes);
    for (std::size_t i = 0; i < n; ++i) {
        int status = aiowritebyte(h, bytes[i]);
        if (status != AIO_SUCCESS)
            return status;
    }
    return AIO_SUCCESS;
}

std::size_t zobjintsize(std::int32_t value) { return ZobjIntSize(value); }

int zobjreadstring(AioHandle *h, std::int32_t *length, char **text, int allocate) {
    return aioreadcounted(h, zobjreadlength, length, text, allocate);
}

int zobjwritestring(AioHandle *h, std::int32_t length, const char *text) {
    return aiowritecounted(h, zobjwriteint, length, text);
}

int aiowriteword(AioHandle *h, std::uint32_t value) {
    unsigned char bytes[4];
    // Fixes the byte order whatever the machine: 0x12345678 goes out as 78 56 34 12.
    PutU32LE(bytes, value);
    return aiowriteblock(h, bytes, 1, 4, nullptr);
}

int aioreadword(AioHandle *h, std::uint32_t *value) {
    unsigned char bytes[4];
    void *place = bytes;
    int status = aioreadblock(h, &place, 1, 4, nullptr, 0, 1);
    // value is set only after a full read, and may be null to skip a word.
    if (status == AIO_SUCCESS && value != nullptr)
        *value = GetU32LE(bytes);
    return status;
}

int writerecord(AioHandle *h, std::int32_t tag, const char *format, std::span<const RecordValue> values) {
    if (h == nullptr || h->stream == nullptr || h->functions.writebyte == nullptr ||
        h->functions.writeblock == nullptr)
        return Report(h, AIO_FATAL, kInvalidHandle);
    if (format == nullptr)
        return Report(h, AIO_FATAL, "Invalid parameter value");
    // Written before the format is checked, so a refused format or value leaves the tag alone in
    // the stream. A null handle or format is refused earlier and writes nothing.
    int status = zobjwriteint(h, tag);
    if (status != AIO_SUCCESS)
        return status;

    // First walk: the body length.
    std::string bad;
    Walker walk{values};
    long long length = 0;
    for (std::size_t i = 0; !AtEnd(format, i);) {
        long long n = 0;
        const void *address = nullptr;
        bool ok = true;
        switch (NextField(format, i, bad)) {
        case Field::Bad: {
            std::string text = "Invalid character(s) \"" + bad + "\" in record format";
            return Report(h, AIO_FATAL, text.c_str());
        }
        case Field::Integer:
            ok = walk.Integer(n);
            // The second walk narrows the number with the same cast, which keeps the measured size
            // equal to the written one.
            length += static_cast<long long>(zobjintsize(static_cast<std::int32_t>(n)));
            break;
        case Field::String:
            ok = walk.Address(address) && address != nullptr;
            if (ok) {
                std::size_t size = std::strlen(static_cast<const char *>(address));
                // Checked before the size is narrowed for the length prefix. "hdr" adds 1 + 3 = 4
                // to the body.
                ok = size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
                length += static_cast<long long>(zobjintsize(static_cast<std::int32_t>(size)) + size);
            }
            break;
        case Field::Bytes:
            // The address is taken before the count, in the order of the value list. A null
            // address is accepted with a count of 0.
            ok = walk.Address(address) && walk.Integer(n) && n >= 0 && (n == 0 || address != nullptr);
            length += n;
            break;
        case Field::Word:
            ok = walk.Integer(n);
            length += 4;
            break;
        }
        // Tested after each field, since the total has to fit the 32-bit integer written next.
        if (!ok || length > std::numeric_limits<std::int32_t>::max())
            return Report(h, AIO_FATAL, "Invalid parameter value");
    }
    status = zobjwriteint(h, static_cast<std::int32_t>(length));

    // Second walk: the fields, now known to be well formed.
    walk.next = 0;
    // A failed write, that of the length included, ends the loop and becomes the result.
    for (std::size_t i = 0; status == AIO_SUCCESS && !AtEnd(format, i);) {
        long long n = 0;
        const void *address = nullptr;
        switch (NextField(format, i, bad)) {
        case Field::Integer:
            // The answer can be ignored here and below, because the first walk took the same
            // values in the same order.
            walk.Integer(n);
            status = zobjwriteint(h, static_cast<std::int32_t>(n));
            break;
        case Field::String: {
            walk.Address(address);
            const char *text = static_cast<const char *>(address);
            status = zobjwritestring(h, static_cast<std::int32_t>(std::strlen(text)), text);
            break;
        }
        case Field::Bytes:
            walk.Address(address);
            walk.Integer(n);
            status = aiowriteblock(h, address, 1, static_cast<std::size_t>(n), nullptr);
            break;
        case Field::Word:
            walk.Integer(n);
            status = aiowriteword(h, static_cast<std::uint32_t>(n));
            break;
        // Not reached, as the first walk returns on a bad field.
        case Field::Bad:
            break;
        }
    }
    return status;
}
