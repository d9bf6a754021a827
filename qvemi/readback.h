// Reading configuration procedures back into parameter files.
#pragma once

#include "qvemi/qvemi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvemi {

// The register words read back, and the state of writing them as a parameter file.
struct ReadFileData {
    std::vector<std::uint32_t> BankWords = std::vector<std::uint32_t>(25, NotSet);
    std::vector<std::uint32_t> GeneralWords = std::vector<std::uint32_t>(13, NotSet);
    std::FILE *Output = nullptr;
    std::string ProcedureName;
    std::string FileName; // the file given to -read
    std::uint32_t Base = 0;
    bool FourBanks = false;
    int Kind = 4;
};

// The one instance of the run.
ReadFileData &readdata();

// Registers the commands `emi` and `poke`.
void RegisterCommands();
// The read flow of -read and -iro: the procedure run into a normal form and read back. False after
// a failure that was reported.
bool ReadFlow();
// Reads a procedure in normal form into the data ("read option file failure" when the reader fails).
bool ReadBack(ReadFileData &data, const std::string &file);
// The parameter file of the data read, to the path or to "<procedure name>.dat".
bool WriteParameterFile(const std::optional<std::string> &path);
void WriteParameterLines(ReadFileData &data);
// -iparameters: the current configuration written, read back and shown on standard output.
bool ShowParameters();
// -zdump-r.
void DumpReadWords();

} // namespace qvemi
