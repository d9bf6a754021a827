// The ZOBJ format: its codes, and the reading and writing operations the librarian and the lister
// share. The operations run over an abstract i/o handle and answer AIO_SUCCESS, AIO_FAILURE
// (reported through the handle's error function) or AIO_END; they never end the program.
#pragma once

#include "toolchain/aio/aio.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

// Record tags (29 is unused; readers skip it and anything above 32 by its length).
enum ZobjTag : int {
    LINKABLE = 1,
    START_MODULE = 2,
    END_MODULE = 3,
    SET_LOAD_POINT = 4,
    ADJUST_POINT = 5,
    LOAD_TEXT = 6,
    LOAD_PREFIX = 7,
    LOAD_EXPR = 8,
    LOAD_ZEROS = 9,
    ALIGN = 10,
    SECTION = 11,
    DEFINE_MAIN = 12,
    LOCAL_SYMBOLS = 13,
    DEFINE_LABEL = 14,
    DEFINE_SYMBOL = 15,
    KILL_ID = 16,
    BYTE_PATCH = 17,
    REP_START = 18,
    REP_END = 19,
    COMMENT = 20,
    MESSAGE = 21,
    LIB_INDEX_START = 22,
    LIB_INDEX_END = 23,
    INDEX_ENTRY = 24,
    WORD_PATCH = 25,
    DESCRIPTOR = 26,
    VERSION = 27,
    LINKED_UNIT = 28,
    SYMBOL = 30,
    SPECIFIC_SYMBOL = 31,
    DEBUG_FILE = 32,
};
inline constexpr int kZobjHighestTag = DEBUG_FILE;

// The record name of a known tag, none for 29 and anything outside 1..32.
const char *zobjtagname(int tag);

// Expression kinds; each is followed by its operands.
enum ZobjExpressionKind : int {
    ZOBJ_EXPR_LITERAL = 1, // one integer
    ZOBJ_EXPR_LP = 2,
    ZOBJ_EXPR_SV = 3, // one integer
    ZOBJ_EXPR_SS = 4, // one integer
    ZOBJ_EXPR_WL = 5,
    ZOBJ_EXPR_PLUS = 6, // two expressions, 6 to 12
    ZOBJ_EXPR_MINUS = 7,
    ZOBJ_EXPR_TIMES = 8,
    ZOBJ_EXPR_DIVIDE = 9,
    ZOBJ_EXPR_REMAINDER = 10,
    ZOBJ_EXPR_MAX = 11,
    ZOBJ_EXPR_MIN = 12,
    ZOBJ_EXPR_AP = 13, // one expression
    ZOBJ_EXPR_SC = 14,
};

// Language codes.
enum ZobjLanguage : int {
    NOT_KNOWN = 1,
    LINKED = 2,
    OCCAM = 3,
    ANSI_C = 4,
    FORTRAN_77 = 5,
    ISO_PASCAL = 6,
    MODULA_2 = 7,
    ADA = 8,
    ASSEMBLER = 9,
    OCCAM_HARNESS = 10,
    CPLUSPLUS = 32, // printed "C++"
};

// MESSAGE levels.
inline constexpr int ZOBJ_MESSAGE_NORMAL = 1;
inline constexpr int ZOBJ_MESSAGE_WARNING = 2;
inline constexpr int ZOBJ_MESSAGE_ERROR = 3;

// Instruction-set attributes.
inline constexpr std::int32_t ZOBJ_ISA_ARCHITECTURE_MASK = 0x1F00000;
inline constexpr std::int32_t ZOBJ_ISA_SERIES1 = 0x100000;
inline constexpr std::int32_t ZOBJ_ISA_SERIES2 = 0x200000; // printed "K7000"
inline constexpr std::int32_t ZOBJ_ISA_SERIES1_CHECK_MASK = 0xE0000;
inline constexpr std::int32_t ZOBJ_ISA_SERIES2_CHECK_MASK = 0x1FFF;
inline constexpr std::int32_t ZOBJ_ISA_NO_SEMAPHORE = 0x8000; // first series: clear means "SEMAPHORE"
inline constexpr std::int32_t ZOBJ_ISA_NO_DEVICE = 0x10000;   // first series: clear means "DEVICE"

// Mode attributes.
inline constexpr std::int32_t ZOBJ_MODE_WORD_SIZE_MASK = 0x7; // 1 "BIT16", 2 "BIT32"
inline constexpr std::int32_t ZOBJ_MODE_BIT16 = 1;
inline constexpr std::int32_t ZOBJ_MODE_BIT32 = 2;
inline constexpr std::int32_t ZOBJ_MODE_MEMORY_START_MASK = 0x38;
inline constexpr std::int32_t ZOBJ_MODE_ERROR_MODE_MASK = 0x780;
inline constexpr std::int32_t ZOBJ_MODE_IO_MODE_MASK = 0x1800;
inline constexpr std::int32_t ZOBJ_MODE_CALL_KIND_MASK = 0xC0000;
inline constexpr std::int32_t ZOBJ_MODE_CHECK_MASK = 0x3E040;

// Section flags (first flag number of SECTION).
inline constexpr std::int32_t ZOBJ_SECTION_WRITE = 0x1;
inline constexpr std::int32_t ZOBJ_SECTION_READ = 0x2;
inline constexpr std::int32_t ZOBJ_SECTION_EXECUTE = 0x4;
inline constexpr std::int32_t ZOBJ_SECTION_DEBUG = 0x8;
inline constexpr std::int32_t ZOBJ_SECTION_VIRTUAL = 0x10;
inline constexpr std::int32_t ZOBJ_SECTION_SYMBOL_TABLE = 0x100;
inline constexpr std::int32_t ZOBJ_SECTION_MODULE_MAP = 0x200;
inline constexpr std::int32_t ZOBJ_SECTION_DEBUG2 = 0x800; // also printed "DEB"
inline constexpr std::int32_t ZOBJ_SECTION_SECTION_TABLE = 0x1000;
inline constexpr std::int32_t ZOBJ_SECTION_HEADER = 0x2000;

// Symbol flags (SECTION's second flag number, SYMBOL, SPECIFIC_SYMBOL, linker symbol table).
inline constexpr std::int32_t ZOBJ_SYMBOL_LOCAL = 0x1;
inline constexpr std::int32_t ZOBJ_SYMBOL_EXPORTED = 0x2;
inline constexpr std::int32_t ZOBJ_SYMBOL_IMPORTED = 0x4;
inline constexpr std::int32_t ZOBJ_SYMBOL_WEAK = 0x8;
inline constexpr std::int32_t ZOBJ_SYMBOL_ORIGIN = 0x80;

// Module header marks of a top-level START_MODULE.
inline constexpr const char *ZOBJ_MARK_FIRST = "1st";
inline constexpr const char *ZOBJ_MARK_SUB = "Sub";

// The linker symbol table: a COMMENT with print flag 0 whose text starts with these 19
// characters followed by the integer 1.
inline constexpr const char *ZOBJ_LINKER_SYMBOL_TABLE = "LINKER SYMBOL TABLE";
inline constexpr std::size_t ZOBJ_LINKER_SYMBOL_TABLE_LENGTH = 19;
inline constexpr int ZOBJ_LINKER_SYMBOL_TABLE_VERSION = 1;
inline constexpr int ZOBJ_LST_SYMBOL = 2;
inline constexpr int ZOBJ_LST_SPECIFIC_SYMBOL = 3;

// Reads one ZOBJ integer; value may be none (the integer is read and dropped). AIO_END at a clean
// end before its first byte, reported only when endiserror is set.
int zobjreadint(AioHandle *handle, std::int32_t *value, int endiserror);
// zobjreadint with the end an error: the length reader of the string operations.
int zobjreadlength(AioHandle *handle, std::int32_t *value);
int zobjwriteint(AioHandle *handle, std::int32_t value);
// The number of bytes zobjwriteint writes for value (1 to 6).
std::size_t zobjintsize(std::int32_t value);
// Reads a ZOBJ string through aioreadcounted with zobjreadlength (see there for the places).
int zobjreadstring(AioHandle *handle, std::int32_t *length, char **text, int allocate);
int zobjwritestring(AioHandle *handle, std::int32_t length, const char *text);
// ZOBJ words: four bytes, least significant first.
int aiowriteword(AioHandle *handle, std::uint32_t value);
int aioreadword(AioHandle *handle, std::uint32_t *value);

// One value of a record's value list: an integer, or an address (a text for "%s", bytes for "%b").
struct RecordValue {
    enum class Kind { Integer, Address };
    Kind kind;
    long long integer = 0;
    const void *address = nullptr;

    template <std::integral T> RecordValue(T value) : kind(Kind::Integer), integer(static_cast<long long>(value)) {}
    RecordValue(const char *text) : kind(Kind::Address), address(text) {}
    RecordValue(const void *bytes) : kind(Kind::Address), address(bytes) {}
};

// Writes one complete record: the tag, the body length measured by a first walk over the format,
// then the body. Conversions: "%d" integer, "%s" string (a NUL-terminated text), "%b" raw bytes
// (address and count, no length), "%u" word; "%ld" and "%lu" are the same; blanks are ignored.
int writerecord(AioHandle *handle, std::int32_t tag, const char *format, std::span<const RecordValue> values);

template <typename... Values>
    requires(std::constructible_from<RecordValue, const Values &> && ...)
int writerecord(AioHandle *handle, std::int32_t tag, const char *format, const Values &...values) {
    if constexpr (sizeof...(Values) == 0) {
        return writerecord(handle, tag, format, std::span<const RecordValue>());
    } else {
        const RecordValue list[] = {RecordValue(values)...};
        return writerecord(handle, tag, format, std::span<const RecordValue>(list));
    }
}
