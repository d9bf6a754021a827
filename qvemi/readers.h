// The readers of configuration procedures in normal form (one literal "poke address value" line per
// register write): they check every address against the registers of the chip generation and store
// the values in the bank and general register words.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qvemi {

class ProcedureReader {
  public:
    // An EMI2/EMI3 reader; Emi4ProcedureReader reads EMI4 procedures.
    ProcedureReader() : ProcedureReader(false) {}
    virtual ~ProcedureReader() = default;

    // Reads the whole file: true when no error happened (the words stored before an error stay).
    bool ReadRegisters(std::vector<std::uint32_t> &bankWords, std::vector<std::uint32_t> &generalWords,
                       const std::string &path);
    // The name of the one procedure the file defines; false (a file without "proc" line: without
    // a message) when there is none.
    bool FindProcedureName(const std::string &path, std::string *name);
    // "0x" hexadecimal, "0b" binary, "0" octal or decimal digits, the whole text.
    static bool ReadNumber(std::string_view text, std::uint32_t *value);
    // The value token: a ';' and the ';' after it may end it; EMI2/EMI3 values stay below 0x10000.
    bool ReadValue(std::string_view token, std::uint32_t *value) const;
    bool StoreRegister(std::vector<std::uint32_t> &bankWords, std::vector<std::uint32_t> &generalWords,
                       std::uint32_t address, std::uint32_t value);

    std::uint32_t Base = 0; // EMI4: added to every known offset

  protected:
    explicit ProcedureReader(bool emi4) : emi4_(emi4) {}

  private:
    void Fail(const char *format);
    bool emi4_;
    bool error_ = false;
    bool stop_ = false; // an error that ends the read
    int line_ = 0;
    int stored_ = 0;
    std::set<std::uint32_t> seen_;
};

class Emi4ProcedureReader : public ProcedureReader {
  public:
    Emi4ProcedureReader() : ProcedureReader(true) {}
};

} // namespace qvemi
