/*
 * Parses configuration procedures, text made of `proc` and `poke` lines, into register words held
 * in two vectors. ReadRegisters splits each line into tokens, turns address and value into
 * numbers, and passes them to StoreRegister, which picks the vector and index from the address.
 * Fail records an error in the members that the read loop tests, so parsing ends at the first
 * fatal line. Those members are reset at the start of each ReadRegisters call. FindProcedureName
 * is a separate pass over a file that leaves them alone.
 */
#include "qvemi/readers.h"

#include "qvemi/model.h"
#include "support/base/numbers.h"
#include "support/base/userfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvemi {
namespace {

// Braces count as blanks, so `proc name {` yields two tokens and a line holding just `}` yields
// none and is skipped.
constexpr const char *kDelimiters = "\r\n\t {}";
constexpr const char *kExtraDelimiters = "\r\n\t {};";
// Offsets from Base. The position in this table is the index in generalWords, so the order matters
// as much as the values.
constexpr std::uint32_t kEmi4General[] = {0x000, 0x010, 0x018, 0x020, 0x028, 0x030, 0x038,
                                          0x040, 0x048, 0x050, 0x058, 0x060, 0x068};

// The tokens of a line, split at the delimiters.
std::vector<std::string_view> Tokens(std::string_view text, const char *delimiters) {
    // The tokens are views into the caller's text and last only as long as that buffer is
    // unchanged.
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(delimiters, at);
        if (at == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(delimiters, at);
        if (end == std::string_view::npos)
            end = text.size();
        tokens.push_back(text.substr(at, end - at));
        at = end;
    }
    return tokens;
}

// The line after the first n tokens.
std::string_view After(std::string_view text, std::string_view token) {
    // The token must be a view into this same text, since the offset comes from subtracting the
    // two data pointers.
    return text.substr(static_cast<std::size_t>(token.data() + token.size() - text.data()));
}

} // namespace

// Accepts decimal, 0x hex, 0b binary and leading-zero octal, so "010" gives 8 and "08" is refused.
// A lone "0" stays decimal because the octal case needs a second character. On failure *value is
// left untouched.
bool ProcedureReader::ReadNumber(std::string_view text, std::uint32_t *value) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        base = 16, text.remove_prefix(2);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B'))
        base = 2, text.remove_prefix(2);
    else if (text.size() > 1 && text[0] == '0')
        base = 8, text.remove_prefix(1);
    if (text.empty())
        return false;
    std::uint64_t number = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            return false;
        number = number * base + digit;
        // Checked after every digit, so the 64-bit number stays small enough that the next
        // multiplication cannot wrap.
        if (number > 0xFFFFFFFFu)
            return false;
    }
    *value = static_cast<std::uint32_t>(number);
    return true;
}

// Semicolons may end the token but nothing may follow them: "5;;" reads as 5, while "5;6" and ";"
// fail. Without emi4_ the value must also fit in 16 bits; *value has already been written when
// that check fails.
bool ProcedureReader::ReadValue(std::string_view token, std::uint32_t *value) const {
    std::size_t semicolon = token.find(';');
    if (semicolon != std::string_view::npos) {
        if (token.find_first_not_of(';', semicolon) != std::string_view::npos)
            return false;
        token = token.substr(0, semicolon);
    }
    if (!ReadNumber(token, value))
        return false;
    return emi4_ || *value < 0x10000;
}

// The format must take a string and then an int, for the tool name and the line number. Setting
// stop_ ends the read loop before the next line is fetched.
void ProcedureReader::Fail(const char *format) {
    std::printf(format, kTool, line_);
    error_ = stop_ = true;
}

bool ProcedureReader::StoreRegister(std::vector<std::uint32_t> &bankWords,
                                    std::vector<std::uint32_t> &generalWords, std::uint32_t address,
                                    std::uint32_t value) {
    int bank = -1, general = -1;
    if (emi4_) {
        // Six groups of four registers, 0x40 apart, with 8 between neighbours. Index 5 is group 1,
        // slot 1: Base + 0x100 + 0x40 + 8 = Base + 0x148.
        for (std::uint32_t i = 0; i < 24; ++i)
            if (address == Base + 0x100 + 0x40 * (i / 4) + 8 * (i % 4))
                bank = static_cast<int>(i);
        for (std::uint32_t i = 0; i < 13; ++i)
            if (address == Base + kEmi4General[i])
                general = static_cast<int>(i);
    } else if (address >= 0x2000 && address <= 0x203c && address % 4 == 0) {
        // One index per 4-byte step, so 0x2014 gives 5 and 0x203c gives 15.
        bank = static_cast<int>((address - 0x2000) / 4);
    } else if (address == 0x2060) {
        bank = 16;
    } else {
        // Listed in index order, not address order: 0x2070 is index 2 and 0x2064 is index 3.
        const std::uint32_t generals[] = {0x2058, 0x205c, 0x2070, 0x2064};
        for (int i = 0; i < 4; ++i)
            if (address == generals[i])
                general = i;
    }
    // An address that matches no register and one poked twice get the same message. The insert
    // runs only for matched addresses.
    if ((bank < 0 && general < 0) || !seen_.insert(address).second) {
        Fail("%s: Error reading configuration file: wrong memory address at line:%d\n");
        return false;
    }
    if (!emi4_ && bank == 16) {
        // This sets error_ without stop_, so later lines are still checked although the read will
        // return false. The word keeps its earlier content.
        if (value > 1) {
            // Marks the read as failed, but the reading goes on.
            std::printf("%s: Error reading configuration file: wrong DRAM init reg value at line: %d\n",
                        kTool, line_);
            error_ = true;
        } else {
            bankWords[16] = value;
        }
        return true;
    }
    if (bank >= 0) {
        // The index is not checked against the vector. Callers must pass at least 24 bank and 13
        // general words with emi4_, otherwise 17 and 4.
        bankWords[static_cast<std::size_t>(bank)] = value;
        ++stored_;
    } else {
        generalWords[static_cast<std::size_t>(general)] = value;
    }
    return true;
}

// Registers without a poke keep whatever the caller put in the vectors, and words stored before a
// failure stay there, so the contents are complete only when true is returned.
bool ProcedureReader::ReadRegisters(std::vector<std::uint32_t> &bankWords,
                                    std::vector<std::uint32_t> &generalWords, const std::string &path) {
    error_ = stop_ = false;
    line_ = stored_ = 0;
    seen_.clear();
    std::string why;
    std::FILE *file = OpenUserFile(path, why);
    if (file == nullptr) {
        error_ = true;
        std::printf("%s: Error: cannot open read file %s: %s\n", kTool, path.c_str(), why.c_str());
        return false;
    }
    char buffer[256];
    while (!stop_ && std::fgets(buffer, sizeof buffer, file) != nullptr) {
        ++line_;
        std::string_view text = buffer;
        std::vector<std::string_view> tokens = Tokens(text, kDelimiters);
        if (tokens.empty() || tokens[0].front() == '#')
            continue;
        if (tokens[0] == "proc") {
            if (tokens.size() < 2)
                Fail("%s: Error reading configuration file: missing procedure name at line: %d\n");
            continue;
        }
        if (tokens[0] != "poke") {
            Fail("%s: Error reading configuration file: unrecognized token at line:%d\n");
            continue;
        }
        std::uint32_t address = 0, value = 0;
        if (tokens.size() < 2) {
            Fail("%s: Error reading configuration file: missing register address at line:%d\n");
        } else if (!ReadNumber(tokens[1], &address)) {
            Fail("%s: Error reading configuration file: not a valid register address at line: %d\n");
        } else if (tokens.size() < 3) {
            Fail("%s: Error reading configuration file: missing register value at line:%d\n");
        } else if (!ReadValue(tokens[2], &value)) {
            // The value is stored before the rest of the line is checked. Semicolons count as
            // blanks there, so `poke 0x2000 5 ;` passes, but any other trailing text fails.
            Fail("%s: Error reading configuration file: not a valid register value at line:%d\n");
        } else if (StoreRegister(bankWords, generalWords, address, value) &&
                   !Tokens(After(text, tokens[2]), kExtraDelimiters).empty()) {
            Fail("%s: Error reading configuration file: extra characters at line: %d\n");
        }
    }
    // fgets returns null both at the end of the file and on a read error; ferror tells them apart.
    if (std::ferror(file)) {
        error_ = true;
        std::printf("%s: Error: cannot read read file %s: %s\n", kTool, path.c_str(),
                    UserFileReadFailure(errno).c_str());
    }
    if (std::fclose(file) != 0)
        std::printf("%s: Error: cannot close read file\n", kTool);
    line_ = stored_ = 0;
    return !error_;
}

// Reads on after the first `proc` line so that a second one is caught as an error. By then *name
// is already set, so use it only when true is returned. A file without a `proc` line gives false
// with no message.
bool ProcedureReader::FindProcedureName(const std::string &path, std::string *name) {
    std::string why;
    std::FILE *file = OpenUserFile(path, why);
    if (file == nullptr) {
        std::printf("%s: Error: cannot open read file %s: %s\n", kTool, path.c_str(), why.c_str());
        return false;
    }
    char buffer[256];
    int line = 0;
    bool found = false, failed = false;
    while (!failed && std::fgets(buffer, sizeof buffer, file) != nullptr) {
        ++line;
        std::vector<std::string_view> tokens = Tokens(buffer, kDelimiters);
        if (tokens.empty() || tokens[0] != "proc")
            continue;
        if (tokens.size() < 2) {
            std::printf("%s: Error reading configuration file: missing procedure name at line: %d\n", kTool,
                        line);
            failed = true;
        } else if (found) {
            std::printf(
                "%s: Error reading configuration file: unexpected second procedure name at line: %d\n", kTool,
                line);
            failed = true;
        } else {
            *name = std::string(tokens[1]);
            found = true;
        }
    }
    if (std::ferror(file)) {
        std::printf("%s: Error: cannot read read file %s: %s\n", kTool, path.c_str(),
                    UserFileReadFailure(errno).c_str());
        failed = true;
    }
    // Unlike in ReadRegisters, a failed close makes the result false.
    if (std::fclose(file) != 0) {
        std::printf("%s: Error: cannot close read file %s\n", kTool, path.c_str());
        return false;
    }
    return found && !failed;
}

} // namespace qvemi
