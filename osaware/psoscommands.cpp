/*
 * Implements the debugger commands that list and dump pSOS+ objects and tables. A registered
 * handler builds a short-lived command object around the awareness interface. The command checks
 * its arguments, reads target memory through that interface, collects its report in out_ and sends
 * it with Flush. The object listings share one route: Object parses the argument into a selection,
 * Collect fetches the matching records, and header, line and detail functions format them.
 * Problems go through Fail, which flushes what was built so far and does not return, so code after
 * a check may rely on it. Print reuses the detail functions for one object ID found in target
 * memory.
 */
#include "osaware/psoscommands.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A message longer than this is dumped up to here and ends in a line of dots.
constexpr std::uint32_t kMostMessageBytes = 65536;
// Bounds the walk over a task's timer list in OneTask, so a chain that loops without meeting its
// head still ends.
constexpr std::uint32_t kMostTimers = 32767;

// Both tables are indexed by the PsosType value minus one, so their order must follow that enum.
// These texts are padded to nine characters to keep the Access column of qo aligned.
const char *const kTypeTexts[] = {"TASK     ", "QUEUE    ", "SEMAPHORE", "REGION   ", "PARTITION"};
// Unpadded and in upper case, because Qo compares them with the upper-cased argument.
const char *const kTypeNames[] = {"TASK", "QUEUE", "SEMAPHORE", "REGION", "PARTITION"};

// In the four label tables a label's position is the word's offset in the target table, and the
// number of labels is the number of words ConfigTable reads. Adding or dropping an entry therefore
// shifts every later label and changes the size of the read. Qc fetches entries 2, 5 and 7 of this
// one as the addresses of further tables.
const char *const kNodeLabels[] = {"NC_CPUTYPE",  "NC_MPCT",     "NC_PSOSCT",   "NC_PROBECT",
                                   "NC_PHILECT",  "NC_PREPCT",   "NC_PICCT",    "NC_PNACT",
                                   "NC_PSECT",    "NC_PMONTT",   "NC_RESERVED", "NC_RESERVED",
                                   "NC_RESERVED", "NC_RESERVED", "NC_RESERVED", "NC_RESERVED"};
// Entry 1, KC_RN0SADR, is the word Qr takes as the start of region 0, and entry 7, KC_NMSGBUF, is
// the buffer count MessageBuffers returns.
const char *const kPsosLabels[] = {
    "KC_PSOSCODE", "KC_RN0SADR",  "KC_RN0LEN",   "KC_RN0SIZE",  "KC_NTASK",     "KC_NQUEUE",
    "KC_NSEMA4",   "KC_NMSGBUF",  "KC_NTIMER",   "KC_NLOCOBJ",  "KC_TICKS2SEC", "KC_TICKS2SLICE",
    "KC_NIO",      "KC_IOJTABLE", "KC_SYSSTK",   "KC_ROOTSADR", "KC_ROOTSSTK",  "KC_ROOTUSTK",
    "KC_ROOTMODE", "KC_STARTCO",  "KC_DELETECO", "KC_SWITCHCO", "KC_FATAL",     "KC_IDLECO",
    "KC_RTCINIT",  "KC_RESERVED", "KC_ROOTPRI",  "KC_RESERVED", "KC_RESERVED",  "KC_RESERVED",
    "KC_RESERVED", "KC_RESERVED", "KC_RESERVED", "KC_RESERVED", "KC_RESERVED",  "KC_RESERVED"};
const char *const kPrepcLabels[] = {"LC_CODE",     "LC_DATA",     "LC_DATASIZE", "LC_BUFSIZ",
                                    "LC_RESERVED", "LC_NUMFILES", "LC_WAITOPT",  "LC_TIMEOPT",
                                    "LC_TEMPDIR",  "LC_STDIN",    "LC_STDOUT",   "LC_STDERR",
                                    "LC_SSIZE",    "LC_RESERVED", "LC_RESERVED", "LC_RESERVED"};
const char *const kPnaLabels[] = {
    "NC_PNA",      "NC_DATA",     "NC_DATASIZE", "NC_NNI",      "NC_INI",      "NC_NROUTE",   "NC_IROUTE",
    "NC_DEFGN",    "NC_NARP",     "NC_IARP",     "NC_SIGNAL",   "NC_DEFUID",   "NC_DEFGID",   "NC_HOSTNAME",
    "NC_NHENTRY",  "NC_IHTAB",    "NC_SCT",      "NC_MBLKS",    "NC_BCFG",     "NC_NSOCKETS", "NC_NDESCS",
    "NC_NMC_SOCS", "NC_NMC_MEMB", "NC_NNODE_ID", "NC_RESERVED", "NC_RESERVED", "NC_RESERVED"};

// Indexed by month minus one; Qd checks for 1 to 12 before it looks here.
const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The formats print target words with %08lX, which needs an unsigned long. Passing a bare uint32_t
// through the variable arguments of Out would be undefined wherever the two types differ.
unsigned long U(std::uint32_t word) { return static_cast<unsigned long>(word); }

std::string Upper(std::string text) {
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char above 0x7F may have.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// True when the text begins with the prefix, so longer input matches as well: "TASKS" selects
// TASK, while "TA" does not.
bool StartsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// Callers pass a masked flag bit, and any non-zero result counts as priority order.
const char *Order(bool priority) { return priority ? "Prio" : "FIFO"; }

// The name of the object of a type with an index, four question marks when there is none.
std::string NameOf(const std::vector<PsosEntry> &objects, PsosType type, std::uint32_t index) {
    // Type and index must both match. The objects must come from a read that includes the wanted
    // type; Qt and Print pass the whole table for this reason.
    for (const PsosEntry &entry : objects)
        if (entry.type == type && entry.index == index)
            return PsosName(entry.nameWord);
    return "????";
}

// Turns a member function into the plain function pointer that the command interface takes. The
// integer is the C2PsosInterface pointer given to Register, so that object has to stay alive until
// Remove has run. Each call makes its own PsosCommands, so no output carries over from one command
// to the next.
template <void (PsosCommands::*Command)()> void Handler(std::intptr_t self) {
    PsosCommands commands(*reinterpret_cast<C2PsosInterface *>(self));
    (commands.*Command)();
}

struct CommandRow {
    const char *name;
    CLUserHandler handler;
    const char *help;
};

// Register and Remove both walk this table, so a command added here is registered and removed
// without further changes.
const CommandRow kCommands[] = {
    {"qc", Handler<&PsosCommands::Qc>,
     "usage:\tqc [psos | prepc | pna]\nnote:\tother tables not supported (components not ported to "
     "QP44)\n\n"},
    {"qd", Handler<&PsosCommands::Qd>,
     "usage:\tqd\nnote:\tinvalid if issued before execution of tm_set()\n\n"},
    {"qm", Handler<&PsosCommands::Qm>, "qm is not supported (pSOS+m not ported to QP44)\n\n"},
    {"qo", Handler<&PsosCommands::Qo>, "usage:\tqo\t[partition | queue | region | semaphore | task]\n\n"},
    {"qp", Handler<&PsosCommands::Qp>, "usage:\tqp\t[<partition-id>]\n\n"},
    {"qq", Handler<&PsosCommands::Qq>, "usage:\tqq\t[<queue-id> [nodata]]\n\n"},
    {"qr", Handler<&PsosCommands::Qr>, "usage:\tqr\t[<region-id>]\n\n"},
    {"qs", Handler<&PsosCommands::Qs>, "usage:\tqs\t[<semaphore-id>]\n\n"},
    {"qt", Handler<&PsosCommands::Qt>, "usage:\tqt\t[<task-id>]\n\n"},
    {"qv", Handler<&PsosCommands::Qv>,
     "usage:\tqv\nnote:\tversion strings not yet implemented for pREPC+ and pNA+\n\n"},
};

} // namespace

// Passes the interface pointer along as the integer that Handler casts back. It must be a
// C2PsosInterface pointer, since the cast back is unchecked.
void PsosCommands::Register(CommandServices &commands, C2PsosInterface *rtos) {
    for (const CommandRow &row : kCommands)
        commands.RegisterCommand(row.name, row.handler, row.help, reinterpret_cast<std::intptr_t>(rtos));
}

void PsosCommands::Remove(CommandServices &commands) {
    for (const CommandRow &row : kCommands)
        commands.RemoveCommand(row.name);
}

// ---- Output, failures and arguments ----

void PsosCommands::Out(const char *format, ...) {
    // One call can add at most 511 characters and the rest is dropped. Longer text has to be built
    // in pieces or appended to out_ directly.
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted to write, not what fitted. For 600 characters it
    // returns 600 while the buffer holds 511, so the length is clamped to stay inside the buffer.
    // A negative result means a format error and adds nothing.
    if (n > 0)
        out_.append(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n)
                                                                    : sizeof text - 1);
}

void PsosCommands::Flush() {
    // The report goes out as an argument of "%s" and not as the format, because object names and
    // version strings from the target may contain percent signs.
    if (!out_.empty())
        rtos_.target_->Printf("%s", out_.c_str());
    out_.clear();
}

// Ends the command with an error. The flush comes first so that the part of the report already
// built appears before the error text. It needs commands_ to be set, which Print has to check for
// itself.
void PsosCommands::Fail(const char *text) {
    Flush();
    rtos_.commands_->RaiseError(text);
    std::abort(); // RaiseError does not return
}

// The letter tells the user which read failed: A is the table read of qo, B to D belong to qp, and
// V to Y to qv. A new check should take a letter that still points to one place.
void PsosCommands::SanityFail(char letter) {
    char text[48];
    std::snprintf(text, sizeof text, "target sanity check %c failed\n", letter);
    Fail(text);
}

void PsosCommands::Dashes(int count) {
    out_.append(static_cast<std::size_t>(count), '-');
    out_ += '\n';
}

std::int32_t PsosCommands::Arguments() { return rtos_.commands_->ArgumentCount(); }

// Called before the arguments are parsed, so a surplus argument is reported before the target is
// read.
void PsosCommands::NoMoreThan(std::int32_t allowed) {
    if (Arguments() > allowed)
        Fail("extra argument(s) at end of command line\n");
}

// Fetches a string argument. Returns false and leaves the text unchanged when the argument is not
// of kind 1, the string kind; a null string pointer becomes an empty text.
bool PsosCommands::Text(int index, std::string &text) {
    CLValueRecord value;
    rtos_.commands_->Argument(index, &value);
    if (value.kind != 1)
        return false;
    text = value.text ? value.text : "";
    return true;
}

// Turns an argument into a selection by ID or by name. Numbers may arrive as an integer or as text
// in decimal or 0x form. A leading single quote marks a name, and other text fails. The result is
// never By::All; callers use a default PsosSelection for that when no argument was given.
PsosSelection PsosCommands::Object(int index) {
    PsosSelection selection;
    CLValueRecord value;
    rtos_.commands_->Argument(index, &value);
    std::uint32_t id = 0;
    if (value.kind != 1) {
        id = static_cast<std::uint32_t>(value.integer);
    } else {
        std::string text = value.text ? value.text : "";
        // True when there is at least one character from the given position on and all of them
        // pass the test. The length check keeps an empty string from counting as a number.
        auto all = [&](std::size_t from, int (*digit)(int)) {
            if (text.size() <= from)
                return false;
            for (std::size_t i = from; i < text.size(); ++i)
                if (!digit(static_cast<unsigned char>(text[i])))
                    return false;
            return true;
        };
        if (all(0, isdigit)) {
            // Base 10 is fixed, so leading zeros do not mean octal: "010" is ten. Only the low 32
            // bits of the value are kept.
            id = static_cast<std::uint32_t>(std::strtoull(text.c_str(), nullptr, 10));
        } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                   all(2, isxdigit)) {
            id = static_cast<std::uint32_t>(std::strtoull(text.c_str() + 2, nullptr, 16));
        } else if (!text.empty() && text[0] == '\'') {
            // Takes up to four characters after the opening quote: 'ROOT' gives ROOT. What follows
            // them, such as the closing quote, is not checked.
            selection.by = PsosSelection::By::Name;
            selection.name = text.substr(1, 4);
            return selection;
        } else {
            Fail("object names must be singly-quoted four-character strings\n");
        }
    }
    selection.by = PsosSelection::By::Id;
    // Only the high half of an ID identifies the object in the object table: 0x00050000 selects
    // index 5, and the low half is ignored.
    selection.index = id >> 16;
    return selection;
}

// Picks the error letter for the way the objects were chosen: by ID, by name or all, in that
// order. With "BCD", a failed read reports B for an ID, C for a name and D for the full listing.
char PsosCommands::Letter(const PsosSelection &selection, const char letters[3]) {
    switch (selection.by) {
    case PsosSelection::By::Id:
        return letters[0];
    case PsosSelection::By::Name:
        return letters[1];
    default:
        return letters[2];
    }
}

// Wraps the interface's Collect so that a failed read ends the command. After it returns the
// records are complete, though there may be none.
void PsosCommands::Collect(PsosType type, const PsosSelection &selection, std::vector<PsosRecord> &records,
                           char letter, std::uint32_t messageBuffers) {
    if (!rtos_.Collect(type, selection, records, messageBuffers))
        SanityFail(letter);
}

// For a selection by ID or name that found nothing. An empty full listing is not an error and just
// shows its header.
void PsosCommands::NoMatch(const char *what) {
    char text[48];
    std::snprintf(text, sizeof text, "no matching %s found\n", what);
    Fail(text);
}

// Reads one word of the pSOS+ configuration table by its position in kPsosLabels. Index 7 reads at
// offset 28, the word that Print reads directly.
std::uint32_t PsosCommands::ConfigWord(int index, char letter) {
    std::uint32_t word = 0;
    if (!rtos_.target_->ReadWord(rtos_.psosTable_ + 4u * static_cast<std::uint32_t>(index), &word, 0))
        SanityFail(letter);
    return word;
}

std::uint32_t PsosCommands::MessageBuffers(char letter) { return ConfigWord(7, letter); }

// ---- qc, qd, qm, qv ----

void PsosCommands::ConfigTable(const char *const *labels, std::size_t count, std::uint32_t address,
                               const char *unreadable) {
    // The whole table is read before anything is written, so an unreadable table gives the error
    // without a half-printed list.
    std::vector<std::uint32_t> words(count);
    if (!rtos_.ReadWords(address, static_cast<int>(count), words.data()))
        Fail(unreadable);
    Out("\n  TABLE ADDR = %08lX\n\n", U(address));
    for (std::size_t i = 0; i < count; ++i) {
        // Three entries go on a line. The first is one column narrower because the others need a
        // separating space. The line ends after every third entry and after the last, so 16 labels
        // make five full lines and one with a single entry.
        Out(i % 3 == 0 ? "%14s = %08lX" : "%15s = %08lX", labels[i], U(words[i]));
        if (i % 3 == 2 || i + 1 == count)
            out_ += '\n';
    }
    out_ += '\n';
}

// Without an argument, shows the node configuration table; with one, the component table it names.
// The anchor is looked up by symbol here and its word gives the node table's address, from which
// nodeWord fetches the addresses of the component tables.
void PsosCommands::Qc() {
    NoMoreThan(1);
    std::uint32_t anchor = 0, node = 0;
    if (!rtos_.LookupSymbol("anchor", &anchor))
        Fail("symbol 'anchor' not found\n");
    if (!rtos_.target_->ReadWord(anchor, &node, 0))
        SanityFail('Z');
    auto nodeWord = [&](int index, char letter) {
        std::uint32_t word = 0;
        if (!rtos_.target_->ReadWord(node + 4u * static_cast<std::uint32_t>(index), &word, 0))
            SanityFail(letter);
        return word;
    };
    if (Arguments() == 0) {
        Out("\nNode Anchor  = %08lX\n", U(anchor));
        ConfigTable(kNodeLabels, std::size(kNodeLabels), node, "can't read Node Config Table\n");
        Flush();
        return;
    }
    std::string text;
    if (!Text(0, text))
        Fail("unknown config table name\n");
    text = Upper(text);
    // Includes tables that are known but not shown, so these get "not supported" while other text
    // gets "unknown config table name". No name is a prefix of another, so their order does not
    // affect the match.
    static const char *const kTables[] = {"MPC", "PSOS", "PROBE", "PHILE", "PREPC", "PNA", "PSE", "PMONT"};
    const char *table = nullptr;
    for (const char *name : kTables)
        if (StartsWith(text, name)) {
            table = name;
            break;
        }
    if (!table)
        Fail("unknown config table name\n");
    if (std::strcmp(table, "PSOS") == 0) {
        ConfigTable(kPsosLabels, std::size(kPsosLabels), nodeWord(2, '1'), "can't read pSOS Config Table\n");
    } else if (std::strcmp(table, "PREPC") == 0) {
        // A zero address in the node table means the component is not installed. It has to be
        // tested before ConfigTable, which would otherwise read its words from address 0.
        std::uint32_t address = nodeWord(5, '2');
        if (address == 0)
            out_ += "\npREPC+ not installed\n\n";
        else
            ConfigTable(kPrepcLabels, std::size(kPrepcLabels), address, "can't read pREPC Config Table\n");
    } else if (std::strcmp(table, "PNA") == 0) {
        std::uint32_t address = nodeWord(7, '3');
        if (address == 0)
            out_ += "\npNA+ not installed\n\n";
        else
            ConfigTable(kPnaLabels, std::size(kPnaLabels), address, "can't read pNA Config Table\n");
    } else {
        char message[48];
        std::snprintf(message, sizeof message, "QC %s not supported\n", table);
        Fail(message);
    }
    Flush();
}

// Shows the kernel's date, time and ticks from five of its variables. A symbol that is missing and
// one whose word cannot be read give the same message.
void PsosCommands::Qd() {
    static const char *const kSymbols[] = {"kd_todset", "kd_date", "kd_time", "kd_tickrate", "kd_ticks"};
    std::uint32_t words[5] = {};
    // The order of kSymbols fixes the use of words below: 0 is the set flag, 1 the date, 2 the
    // time, and 3 and 4 the two tick values.
    for (std::size_t i = 0; i < std::size(kSymbols); ++i) {
        std::uint32_t at = 0;
        if (!rtos_.LookupSymbol(kSymbols[i], &at) || !rtos_.target_->ReadWord(at, &words[i], 0)) {
            char message[64];
            std::snprintf(message, sizeof message, "symbol '%s' not found\n", kSymbols[i]);
            Fail(message);
        }
    }
    // Only the low byte is the flag; the upper bytes of the word read are masked off.
    if ((words[0] & 0xff) == 0) {
        out_ += "\n Time of Day Not Set\n\n";
    } else {
        // Byte n of a word, with 0 the lowest.
        auto byte = [](std::uint32_t word, int n) { return static_cast<int>(word >> (8 * n) & 0xff); };
        const std::uint32_t date = words[1], time = words[2];
        // The date word holds the day in byte 3, the month in byte 2 and the year in its low half.
        // 0x0F0307CB is day 15, month 3 and year 1995, printed as 15-MAR-1995. A month outside 1
        // to 12 prints as question marks.
        const int month = byte(date, 2);
        const int year = static_cast<std::int16_t>(date & 0xffff);
        // The time word holds what is left of the day, hour and minute, so each part is subtracted
        // from its full count. For 0x1E0F000A the hours are 24 - 10 = 14, the minutes 60 - 15 = 45
        // and the seconds 60 - 30 = 30, printed as 14:45:30. The ticks are likewise the difference
        // of the last two variables.
        const int hours = 24 - static_cast<std::int16_t>(time & 0xffff);
        Out("\n Date =  %02d%c%s%c%02d   Time =  %02d%c%02d%c%02d   Ticks =  %08ld\n\n", byte(date, 3), '-',
            month >= 1 && month <= 12 ? kMonths[month - 1] : "???", '-', year, hours, ':', 60 - byte(time, 2),
            ':', 60 - byte(time, 3), static_cast<long>(static_cast<std::int32_t>(words[3] - words[4])));
    }
    Flush();
}

void PsosCommands::Qm() { Fail("QM not supported\n"); }

// Shows the kernel's version string and notes which of pREPC+ and pNA+ are present.
void PsosCommands::Qv() {
    std::uint32_t at = 0;
    if (!rtos_.LookupSymbol("KF_VER", &at)) {
        if (!rtos_.LookupSymbol("psos_id", &at))
            Fail("symbols 'KF_VER' and 'psos_id' not found\n");
        // With KF_VER the string starts at the symbol itself; with psos_id it is read from four
        // bytes further on.
        at += 4;
    }
    std::string version;
    if (!rtos_.target_->ReadString(at, &version))
        SanityFail('V');
    // Keeps the string within the 511 characters one call of Out can add, even if the target
    // memory holds a very long one.
    if (version.size() > 200)
        version.resize(200);
    Out("\n%s\n\n", version.c_str());
    std::uint32_t node = 0, prepc = 0, pna = 0;
    // Offsets 20 and 28 are words 5 and 7 of the node table, the same entries Qc uses for pREPC+
    // and pNA+. Only whether they are zero matters here.
    if (!rtos_.target_->ReadWord(rtos_.anchor_, &node, 0))
        SanityFail('W');
    if (!rtos_.target_->ReadWord(node + 20, &prepc, 0))
        SanityFail('X');
    if (!rtos_.target_->ReadWord(node + 28, &pna, 0))
        SanityFail('Y');
    if (prepc)
        out_ += "pREPC+ version TBD\n";
    if (pna)
        out_ += "pNA+ version TBD\n";
    Flush();
}

// ---- qo ----

void PsosCommands::Qo() {
    NoMoreThan(1);
    // Zero is PsosType::Any, so without an argument the cast below asks for the whole object
    // table. The loop sets it to 1 to 5, the other values of the enum.
    int only = 0;
    if (Arguments() == 1) {
        std::string text;
        if (!Text(0, text))
            Fail("unknown object type\n\n");
        text = Upper(text);
        for (int type = 1; type <= 5 && !only; ++type)
            if (StartsWith(text, kTypeNames[type - 1]))
                only = type;
        if (!only)
            Fail("unknown object type\n");
    }
    std::vector<PsosEntry> objects;
    if (!rtos_.ReadObjectTable(static_cast<PsosType>(only), objects))
        SanityFail('A');
    out_ += "\nResident Objects:      Name      ID         Type       Access\n";
    Dashes(64);
    for (const PsosEntry &entry : objects) {
        // An entry of another type is left out, since it would index past the ends of kTypeTexts.
        auto type = static_cast<std::uint32_t>(entry.type);
        if (type < 1 || type > 5)
            continue;
        Out("                      '%s' -#%08lX     %s   Local\n", PsosName(entry.nameWord).c_str(),
            U(entry.index), kTypeTexts[type - 1]);
    }
    out_ += '\n';
    Flush();
}

// ---- Task queues ----

void PsosCommands::TaskQueue(const PsosRecord &record) {
    // Prints the wait list that Collect stored in the record, without reading the target again.
    // The pairs hold the name word first and the object ID second.
    out_ += "Task Queue:\n";
    if (record.waiters.empty())
        out_ += "        EMPTY\n";
    for (const auto &[name, id] : record.waiters)
        Out("        '%s' -#%08lX\n", PsosName(name).c_str(), U(id));
}

// ---- qp ----

void PsosCommands::PartitionHeader() {
    out_ += "\n  Name     PTID      Buff Siz  #Buffers   #Free    DO?  Address\n";
    Dashes(67);
}

// The printed columns give the block's layout: word 4 is the buffer size, 6 the number of buffers,
// 10 the free ones and 0 the address. The DO? flag is bit value 4 in the high half of word 12, so
// 0x00040000 prints Yes.
void PsosCommands::PartitionLine(const PsosRecord &p) {
    Out(" '%s' -#%08lX   %08lX  %08lX  %08lX  %s  %08lX\n", PsosName(p.entry.nameWord).c_str(),
        U(p.entry.index), U(p.words[4]), U(p.words[6]), U(p.words[10]),
        (p.words[12] >> 16 & 4) ? "Yes" : "No ", U(p.words[0]));
}

// Shared by qp and Print. Like the other detail functions it only adds to out_; the caller
// flushes.
void PsosCommands::OnePartition(const PsosRecord &p) {
    PartitionHeader();
    PartitionLine(p);
    out_ += '\n';
}

void PsosCommands::Qp() {
    NoMoreThan(1);
    PsosSelection selection = Arguments() == 1 ? Object(0) : PsosSelection{};
    std::vector<PsosRecord> partitions;
    Collect(PsosType::Partition, selection, partitions, Letter(selection, "BCD"));
    // Tested before the header is written, so a failed selection shows the error without an empty
    // table above it.
    if (selection.by != PsosSelection::By::All && partitions.empty())
        NoMatch("partition");
    if (selection.by == PsosSelection::By::All) {
        PartitionHeader();
        for (const PsosRecord &p : partitions)
            PartitionLine(p);
        out_ += '\n';
    } else {
        for (const PsosRecord &p : partitions)
            OnePartition(p);
    }
    Flush();
}

// ---- qq ----

void PsosCommands::QueueHeader() {
    out_ += "\n  Name      QID      TQ Len    MQ Len   MQ Limit    Mgb     Qtype  Variable\n";
    Dashes(78);
}

// Word 12 packs three things: the message limit in its low byte, a non-zero second byte when the
// queue has its own buffers, and the order flag as 2 in the high half. 0x0002010A is a limit of
// 10, own buffers and priority order. Queues without their own buffers show Sys-pool, and "none"
// when their limit is zero.
void PsosCommands::QueueLine(const PsosRecord &q) {
    const std::string name = PsosName(q.entry.nameWord);
    const std::uint32_t limit = q.words[12] & 0xff;
    const bool own = (q.words[12] >> 8 & 0xff) != 0;
    const char *order = Order(q.words[12] >> 16 & 2);
    const char *variable = (q.words[13] & 1) ? "Yes" : "No";
    const auto waiting = static_cast<std::uint32_t>(q.waiters.size());
    if (own)
        Out(" '%s' -#%08lX  %08lX  %08lX  %08lX  %08lX  %s      %s\n", name.c_str(), U(q.entry.index),
            U(waiting), U(q.words[11]), U(limit), U(q.words[10] - q.words[11]), order, variable);
    else if (limit)
        Out(" '%s' -#%08lX  %08lX  %08lX  %08lX  Sys-pool  %s      %s\n", name.c_str(), U(q.entry.index),
            U(waiting), U(q.words[11]), U(limit), order, variable);
    else
        Out(" '%s' -#%08lX  %08lX  %08lX    none    Sys-pool  %s      %s\n", name.c_str(), U(q.entry.index),
            U(waiting), U(q.words[11]), order, variable);
}

// Prints the queue's line, its waiting tasks and its messages. Returns false when a message's link
// or length cannot be read; out_ then still holds the part already built, which the caller must
// flush or clear.
bool PsosCommands::QueueDump(const PsosRecord &q, bool data) {
    QueueHeader();
    QueueLine(q);
    Dashes(78);
    TaskQueue(q);
    Dashes(78);
    out_ += "Message Queue:\n";
    const bool variable = q.words[13] & 1;
    const std::uint32_t count = q.words[11];
    if (count == 0)
        out_ += "        EMPTY\n";
    // Word 4 points to the first message buffer. The loop is bounded by the count in word 11 and
    // not by a null link, and Collect has already refused a count above the number of buffers
    // passed to it.
    std::uint32_t buffer = q.words[4];
    for (std::uint32_t n = 1; n <= count; ++n) {
        // A buffer starts with the link to the next one. In an ordinary queue 16 bytes of data
        // follow at offset 4; in a variable-length queue offset 4 holds the length and the data
        // starts at offset 8.
        std::uint32_t next = 0, length = 16, start = buffer + 4;
        if (!rtos_.target_->ReadWord(buffer, &next, 0))
            return false;
        if (variable) {
            if (!rtos_.target_->ReadWord(buffer + 4, &length, 0))
                return false;
            start = buffer + 8;
        }
        Out(" Message Number %d of %d bytes:\n", static_cast<int>(n), static_cast<int>(length));
        if (data) {
            const std::uint32_t shown = length < kMostMessageBytes ? length : kMostMessageBytes;
            bool whole = true;
            // Makes one read per byte and keeps the low byte of each word, so long messages take
            // many target reads. A failed read ends only this message's dump, and the loop goes on
            // to the next message through the link already read.
            for (std::uint32_t i = 0; i < shown; ++i) {
                std::uint32_t word = 0;
                if (!rtos_.target_->ReadWord(start + i, &word, 0)) {
                    whole = false;
                    break;
                }
                if (i % 16 == 0)
                    out_ += i == 0 ? "      " : "\n      ";
                Out(" %02X", static_cast<unsigned>(word & 0xff));
            }
            // The dots stand for data cut off at the limit, not for a failed read. A message of
            // 70000 bytes shows 65536 of them, 4096 lines of 16, and then the dots.
            if (whole && length > kMostMessageBytes)
                out_ += "\n      ...";
            out_ += "\n\n";
        }
        buffer = next;
    }
    out_ += '\n';
    return true;
}

// Lists all queues, or dumps the selected ones with their messages; "nodata" keeps the message
// lines but leaves out their bytes.
void PsosCommands::Qq() {
    NoMoreThan(2);
    bool data = true;
    if (Arguments() == 2) {
        std::string text;
        // The word is accepted in all lower or all upper case only. Anything else in second place
        // is reported as a surplus argument.
        if (!Text(1, text) || (text != "nodata" && text != "NODATA"))
            Fail("extra argument(s) at end of command line\n");
        data = false;
    }
    PsosSelection selection = Arguments() >= 1 ? Object(0) : PsosSelection{};
    // Has to come before Collect, which uses it as the most messages a queue may hold. The pool
    // totals below need it too.
    const std::uint32_t buffers = MessageBuffers('K');
    std::vector<PsosRecord> queues;
    Collect(PsosType::Queue, selection, queues, Letter(selection, "HIJ"), buffers);
    if (selection.by == PsosSelection::By::All) {
        QueueHeader();
        // Queues with their own buffers take their limit out of the pool total; the others take
        // only the messages they hold now. With 100 buffers, one own-buffer queue with a limit of
        // 10 and one pool queue holding 5 messages, the total is 90 and 85 are free.
        std::uint32_t limits = 0, queued = 0;
        for (const PsosRecord &q : queues) {
            QueueLine(q);
            if (q.words[12] >> 8 & 0xff)
                limits += q.words[12] & 0xff;
            else
                queued += q.words[11];
        }
        Out("\nSys-pool total = %08lX\n", U(buffers - limits));
        Out("Sys-pool free  = %08lX\n\n", U(buffers - limits - queued));
        Flush();
        return;
    }
    if (queues.empty())
        NoMatch("queue");
    // A name may match several queues, so each one is dumped. The full listing has already
    // returned, which leaves E for an ID and F for a name.
    for (const PsosRecord &q : queues)
        if (!QueueDump(q, data))
            SanityFail(selection.by == PsosSelection::By::Id ? 'E' : 'F');
    Flush();
}

// ---- qr ----

void PsosCommands::RegionHeader() {
    out_ += "\n                                       Unit    Free    Largest  TQ\n";
    out_ += "  Name     RNID    Address   Length    Size    Bytes   Contig   Len  DO? Qtype\n";
    Dashes(78);
}

void PsosCommands::RegionLine(const PsosRecord &r, std::uint32_t regionZeroStart, std::uint32_t largest) {
    // For region 0 the length also covers the stretch from the region's configured start to its
    // first unit in word 6, which holds kernel data and the header. With a start of 0x1000, word 6
    // at 0x1800 and word 17 at 0x10000, it shows 0x10800.
    const std::uint32_t length = r.words[17] + (r.entry.index == 0 ? r.words[6] - regionZeroStart : 0);
    // Unit size times the units not in use, the used count being the low half of word 15. With
    // units of 256 bytes, 100 in all and 40 used, this is 256 * 60 = 15360, shown as 3C00.
    const std::uint32_t free = r.words[10] * (r.words[11] - (r.words[15] & 0xffff));
    const std::uint32_t flags = r.words[16] >> 16;
    Out(" '%s' -#%08lX %08lX %08lX %08lX %08lX %08lX %04X %s %s\n", PsosName(r.entry.nameWord).c_str(),
        U(r.entry.index), U(r.entry.block), U(length), U(r.words[10]), U(free), U(largest),
        static_cast<unsigned>(r.waiters.size()), (flags & 4) ? "Yes" : "No ", Order(flags & 2));
}

// Needs the segments and the largest free size from UnitMap for this same region; it reads nothing
// from the target itself.
void PsosCommands::OneRegion(const PsosRecord &r, std::uint32_t regionZeroStart, std::uint32_t largest,
                             const std::vector<PsosSegment> &segments) {
    RegionHeader();
    RegionLine(r, regionZeroStart, largest);
    Dashes(78);
    TaskQueue(r);
    Dashes(78);
    out_ += "Unit Usage:    Start Address    Length          Status\n";
    out_ += "               -------------   --------     --------------\n";
    auto row = [&](std::uint32_t start, std::uint32_t length, const char *status) {
        Out("                 %08lX      %08lX     %s\n", U(start), U(length), status);
    };
    // The rows follow memory order: in region 0 the stretch before the control block comes first,
    // then the header from the block to the first unit, then the segments of the unit map.
    if (r.entry.index == 0)
        row(regionZeroStart, r.entry.block - regionZeroStart, "In Use by pSOS");
    row(r.entry.block, r.words[6] - r.entry.block, "    Header");
    for (const PsosSegment &segment : segments)
        row(segment.start, segment.length, segment.status);
    out_ += '\n';
}

void PsosCommands::Qr() {
    NoMoreThan(1);
    PsosSelection selection = Arguments() == 1 ? Object(0) : PsosSelection{};
    const char letter = Letter(selection, "LMN");
    std::vector<PsosRecord> regions;
    // The same letter serves the three reads of this command, so it tells how the regions were
    // selected but not which read failed.
    Collect(PsosType::Region, selection, regions, letter);
    if (selection.by != PsosSelection::By::All && regions.empty())
        NoMatch("region");
    const std::uint32_t regionZeroStart = ConfigWord(1, letter);
    if (selection.by == PsosSelection::By::All)
        RegionHeader();
    for (const PsosRecord &r : regions) {
        std::vector<PsosSegment> segments;
        std::uint32_t largest = 0;
        // The listing needs the unit map as well, for its Largest Contig column. One region with
        // an unreadable map ends the command, and Fail still shows the lines built before it.
        if (!rtos_.UnitMap(r, segments, largest))
            SanityFail(letter);
        if (selection.by == PsosSelection::By::All)
            RegionLine(r, regionZeroStart, largest);
        else
            OneRegion(r, regionZeroStart, largest, segments);
    }
    if (selection.by == PsosSelection::By::All)
        out_ += '\n';
    Flush();
}

// ---- qs ----

void PsosCommands::SemaphoreHeader() {
    out_ += "\n  Name     SMID         Count           TQ Len         Qtype\n";
    Dashes(63);
}

// Word 2 is the count. The order flag is 2 in the low half of word 5, whereas queues and regions
// keep theirs in the high half of a word.
void PsosCommands::SemaphoreLine(const PsosRecord &s) {
    Out(" '%s' -#%08lX     %08lX        %08lX        %s\n", PsosName(s.entry.nameWord).c_str(),
        U(s.entry.index), U(s.words[2]), U(static_cast<std::uint32_t>(s.waiters.size())),
        Order(s.words[5] & 2));
}

void PsosCommands::OneSemaphore(const PsosRecord &s) {
    SemaphoreHeader();
    SemaphoreLine(s);
    Dashes(63);
    TaskQueue(s);
    out_ += '\n';
}

void PsosCommands::Qs() {
    NoMoreThan(1);
    PsosSelection selection = Arguments() == 1 ? Object(0) : PsosSelection{};
    std::vector<PsosRecord> semaphores;
    Collect(PsosType::Semaphore, selection, semaphores, Letter(selection, "OPQ"));
    if (selection.by == PsosSelection::By::All) {
        SemaphoreHeader();
        for (const PsosRecord &s : semaphores)
            SemaphoreLine(s);
        out_ += '\n';
    } else {
        if (semaphores.empty())
            NoMatch("semaphore");
        for (const PsosRecord &s : semaphores)
            OneSemaphore(s);
    }
    Flush();
}

// ---- qt ----

void PsosCommands::TaskHeader() {
    out_ += "\n  Name      TID    Prio Mode  Status Susp?       Parameters          Ticks\n";
    Dashes(77);
}

// Prints one task, with its Parameters and Ticks columns depending on what it waits for. The
// objects must be the whole object table, since the awaited object may be a queue, region or
// semaphore.
void PsosCommands::TaskLine(const PsosRecord &t, const std::vector<PsosEntry> &objects) {
    const std::uint32_t flags = t.words[4] >> 16;
    Out(" '%s' -#%08lX  %02X  %04X %s  %s   ", PsosName(t.entry.nameWord).c_str(), U(t.entry.index),
        static_cast<unsigned>(t.words[9] & 0xff), static_cast<unsigned>(t.words[18] & 0xffff),
        rtos_.TaskStatus(t.entry.block, flags).c_str(), (flags & 0x4000) ? "YES" : "   ");
    // Suspension is a flag of its own beside the wait reason and has to be masked off first. Flags
    // of 0x4020 show YES under Susp? and leave 32, a wait on a queue.
    const std::uint32_t waits = flags & ~0x4000u;
    // The high half of the awaited object's ID, which is its index in the object table.
    const std::uint32_t awaited = t.words[80] >> 16;
    // With a four-character name this fills 24 characters, the same as the EVENTS and DT/TM forms
    // and the blanks below, which keeps the Ticks column in line.
    auto object = [&](char letter, PsosType type) {
        Out("%c = '%s' -#%08lX   ", letter, NameOf(objects, type, awaited).c_str(), U(awaited));
    };
    if (waits == 32)
        object('Q', PsosType::Queue);
    else if (waits == 64)
        object('R', PsosType::Region);
    else if (waits == 128 || waits == 4224)
        object('S', PsosType::Semaphore);
    else if (waits == 512)
        Out("EVENTS = %08lX       ", U(t.words[13]));
    else if (waits == 1024 || waits == 7168)
        Out("DT=%08lX TM=%08lX ", U(t.words[5]), U(t.words[6]));
    else
        out_.append(24, ' ');
    // Word 7 is printed for the flag 0x2000 and for the two timed waits. Otherwise a task with no
    // flags leaves the column blank, and any other state, plain suspension included, shows
    // "forever".
    if ((flags & 0x2000) || waits == 1024 || waits == 7168)
        Out("%08lX\n", U(t.words[7]));
    else if (flags == 0)
        out_ += '\n';
    else
        out_ += " forever\n";
}

// Adds registers, start values, ASR data and timers to the task's line. The register values come
// from the control block, as saved there, and not from the processor.
void PsosCommands::OneTask(const PsosRecord &t, const std::vector<PsosEntry> &objects) {
    TaskHeader();
    TaskLine(t, objects);
    const std::vector<std::uint32_t> &w = t.words;
    Dashes(77);
    Out("         WPTR = %08lX     ENABLES = %08lX      BM[0] = %08lX\n", U(w[34]), U(w[32]), U(w[39]));
    Out("         IPTR = %08lX      STATUS = %08lX      BM[1] = %08lX\n", U(w[35]), U(w[33]), U(w[40]));
    Out("            A = %08lX                             BM[2] = %08lX\n", U(w[36]), U(w[41]));
    Out("            B = %08lX         LWS = %08lX      BM[3] = %08lX\n", U(w[37]), U(w[47]), U(w[42]));
    Out("            C = %08lX         UWS = %08lX      BM[4] = %08lX\n", U(w[38]), U(w[48]), U(w[43]));
    Dashes(77);
    // Word 9 packs three values: the current priority in its low byte, the initial priority in the
    // next and the initial mode in its high half. 0x00010A14 is priority 14, initial priority 0A
    // and initial mode 0001. Word 18 likewise holds the current mode low and the ASR mode high.
    Out("         Initial IP      =  %08lX      Initial Pri     =        %02X         \n", U(w[21]),
        static_cast<unsigned>(w[9] >> 8 & 0xff));
    Out("         Initial WP      =  %08lX      Initial Mode    =      %04X         \n", U(w[31]),
        static_cast<unsigned>(w[9] >> 16));
    Out("         ASR Addr        =  %08lX      ASR Mode        =      %04X         \n", U(w[23]),
        static_cast<unsigned>(w[18] >> 16));
    Out("         Pending Events  =  %08lX      Pending ASR     =  %08lX         \n", U(w[14]), U(w[24]));
    Dashes(77);
    out_ += "Timers:\n";
    // The timer list is circular and its head lies in the control block itself at word 16, so a
    // block at 0x1000 has its head at 0x1040. Word 16 is the first timer and word 17 the last; a
    // first link that points back to the head means the list is empty.
    const std::uint32_t head = t.entry.block + 16 * 4;
    bool none = w[16] == head;
    std::uint32_t timer = w[16];
    for (std::uint32_t n = 0; !none && n < kMostTimers; ++n) {
        std::uint32_t words[11] = {};
        // An unreadable timer ends the list quietly, and the timers printed before it stay in the
        // report.
        if (!rtos_.ReadWords(timer, 11, words))
            break;
        Out("        -#%08lX  %08lX\n", U(words[10]), U(words[9]));
        // Stops at the last timer or when the next link leads back to the head. Either test alone
        // would do on an intact list.
        if (timer == w[17] || words[0] == head)
            break;
        timer = words[0];
    }
    if (none)
        out_ += "        NONE\n";
    out_ += '\n';
}

void PsosCommands::Qt() {
    NoMoreThan(1);
    PsosSelection selection = Arguments() == 1 ? Object(0) : PsosSelection{};
    // The whole table is read even for a single task, because TaskLine looks up the names of
    // awaited objects in it.
    std::vector<PsosEntry> objects;
    if (!rtos_.ReadObjectTable(PsosType::Any, objects))
        SanityFail('R');
    std::vector<PsosRecord> tasks;
    Collect(PsosType::Task, selection, tasks, Letter(selection, "STU"));
    if (selection.by == PsosSelection::By::All) {
        TaskHeader();
        for (const PsosRecord &t : tasks)
            TaskLine(t, objects);
        out_ += '\n';
    } else {
        if (tasks.empty())
            NoMatch("task");
        for (const PsosRecord &t : tasks)
            OneTask(t, objects);
    }
    Flush();
}

// ---- Print ----

int PsosCommands::Print(std::uint32_t address) {
    std::uint32_t id = 0;
    if (!rtos_.target_->ReadWord(address, &id, 0))
        return 0;
    std::vector<PsosEntry> objects;
    if (!rtos_.ReadObjectTable(PsosType::Any, objects))
        return 0;
    const PsosEntry *found = nullptr;
    // Only the index is known here, so the first entry that has it decides the type and with it
    // the dump to use.
    for (const PsosEntry &entry : objects)
        if (entry.index == id >> 16) {
            found = &entry;
            break;
        }
    if (!found)
        return 0;
    PsosSelection selection;
    selection.by = PsosSelection::By::Id;
    selection.index = id >> 16;
    std::vector<PsosRecord> records;
    switch (found->type) {
    case PsosType::Queue: {
        std::uint32_t buffers = 0;
        // Reads the buffer count directly and not through MessageBuffers, whose failure path
        // raises an error and so needs commands_. The region case reads its start address directly
        // for the same reason.
        if (!rtos_.target_->ReadWord(rtos_.psosTable_ + 28, &buffers, 0) ||
            !rtos_.Collect(PsosType::Queue, selection, records, buffers) || records.empty() ||
            !QueueDump(records.front(), true)) {
            // Without a command interface no error can be raised. The text QueueDump may have
            // begun is dropped, so that a result of 0 leaves no output behind.
            if (!rtos_.commands_) {
                out_.clear();
                return 0;
            }
            SanityFail('G');
        }
        break;
    }
    case PsosType::Task:
        if (!rtos_.Collect(PsosType::Task, selection, records) || records.empty())
            return 0;
        OneTask(records.front(), objects);
        break;
    case PsosType::Semaphore:
        if (!rtos_.Collect(PsosType::Semaphore, selection, records) || records.empty())
            return 0;
        OneSemaphore(records.front());
        break;
    case PsosType::Region: {
        std::uint32_t start = 0, largest = 0;
        std::vector<PsosSegment> segments;
        // The conditions run in order: UnitMap needs the record that Collect fetched, and
        // records.empty() guards front().
        if (!rtos_.target_->ReadWord(rtos_.psosTable_ + 4, &start, 0) ||
            !rtos_.Collect(PsosType::Region, selection, records) || records.empty() ||
            !rtos_.UnitMap(records.front(), segments, largest))
            return 0;
        OneRegion(records.front(), start, largest, segments);
        break;
    }
    case PsosType::Partition:
        if (!rtos_.Collect(PsosType::Partition, selection, records) || records.empty())
            return 0;
        OnePartition(records.front());
        break;
    default:
        return 0;
    }
    Flush();
    return 1;
}
