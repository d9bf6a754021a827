// The readers of configuration procedures over any text: the EMI2/EMI3 reader, the EMI4 reader at a
// base address taken from the first byte, and the search for the procedure name. The readers take a
// path, so the text is written to a temporary file first.
#include "qvemi/model.h"
#include "qvemi/readers.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    static const std::string path = "/tmp/qvemi_reader_fuzz_" + std::to_string(getpid());
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    // The readers report on the standard output; a fuzz run does not need it.
    std::FILE *silent = std::freopen("/dev/null", "w", stdout);
    (void)silent;
    std::vector<std::uint32_t> bank(25, qvemi::NotSet), general(13, qvemi::NotSet);
    qvemi::ProcedureReader emi23;
    emi23.ReadRegisters(bank, general, path);
    qvemi::Emi4ProcedureReader emi4;
    emi4.Base = static_cast<std::uint32_t>(data[0]) << 12;
    emi4.ReadRegisters(bank, general, path);
    std::string name;
    emi23.FindProcedureName(path, &name);
    std::remove(path.c_str());
    return 0;
}
